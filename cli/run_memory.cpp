/*
 * Predicts a run's peak memory from the frame's size, its stored bytes and the thread count, and
 * words a byte count for people.
 */
#include "cli/run_memory.h"

#include <cstdio>

namespace zidizaz::cli {

std::uint64_t estimatedPeakBytes(std::int64_t width, std::int64_t height, std::uint64_t frameBytes, int threads,
                                 bool rawYc) {
    const auto columns = static_cast<std::uint64_t>(width);
    const auto pixels = columns * static_cast<std::uint64_t>(height);
    const auto lanes = static_cast<std::uint64_t>(laneCount(threads, !rawYc));
    // One lane counts 5 frames and two count 7: lanes + 3 slots, and a spare for each lane.
    std::uint64_t bytes = (2 * lanes + 3) * frameBytes + kBandBytesPerThreadAndColumn * columns * static_cast<std::uint64_t>(threads) +
                          kBandBytesPerLaneAndColumn * columns * lanes + kFixedBytes;
    if (rawYc) bytes += lanes * kRawYcLaneBytesPerPixel * pixels;
    return bytes;
}

std::string formatMemory(std::uint64_t bytes) {
    char text[32];
    // Units are decimal, and the unit is chosen before rounding: 999,999,999 bytes print as "1000
    // MB".
    if (bytes >= 1'000'000'000) {
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    } else {
        std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
    }
    return text;
}

}  // namespace zidizaz::cli
