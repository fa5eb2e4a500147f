// SPDX-License-Identifier: BSD-2-Clause
#include "cli/base/run_memory.h"

#include <algorithm>
#include <cstdio>

namespace zidizaz::cli {

// For 1920x1080 8-bit 4:2:0 on 8 threads: one lane, two frames at once and 16-row bands give 7 x
// 3,110,400 + 36,000,000 + 6,635,520 + 1,474,560 = 65,882,880 bytes, shown as "66 MB".
std::uint64_t estimatedPeakBytes(std::int64_t width, std::int64_t height, std::uint64_t frameBytes, int threads,
                                 bool rawYc) {
    const auto columns = static_cast<std::uint64_t>(width);
    const auto pixels = columns * static_cast<std::uint64_t>(height);
    const auto lanes = static_cast<std::uint64_t>(laneCount(threads, !rawYc));
    const auto threadCount = static_cast<std::uint64_t>(threads);
    const auto frames = static_cast<std::uint64_t>(framesAtOnce(threads, !rawYc));
    std::uint64_t bytes = (2 * frames + 3) * frameBytes + kFixedBytes;
    if (rawYc) return bytes + lanes * kRawYcLaneBytesPerPixel * pixels;
    // The division truncates before the clamp: 1080 rows give 64-row bands on one thread, 32 on
    // four and 16 on eight. `threads` must be at least 1, or this divides by zero.
    const std::uint64_t bandRows =
        16 * std::clamp<std::uint64_t>(static_cast<std::uint64_t>(height) / (128 * threadCount), 1, 4);
    // From five threads on the ring has as many spare bands as threads.
    const std::uint64_t extraBands = threadCount > 4 ? threadCount - 4 : 0;
    return bytes + kBandBytesPerRowAndColumn * bandRows * columns * (threadCount + 4 * lanes) +
           kRingBytesPerRowAndColumn * bandRows * columns * extraBands;
}

std::string formatMemory(std::uint64_t bytes) {
    // Even the largest 64-bit count, "18446744073.7 GB", fits in 32 characters.
    char text[32];
    // Units are decimal, so 1 GB is 10^9 bytes, not 2^30.
    if (bytes >= 1'000'000'000) {
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    } else {
        std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
    }
    return text;
}

}  // namespace zidizaz::cli
