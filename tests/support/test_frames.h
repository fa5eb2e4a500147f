// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Frame builders shared by the engine tests: host frames with guard areas
// around them (to see stray writes), small work frames, and seeded fills so
// that every failure reproduces.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "common/frame_view.h"
#include "common/yc_pixel.h"

namespace zidizaz::test {

// A fill value no pass can produce: the luma is odd (the scatter writes
// multiples of 16) and the chroma lies outside every mean of nominal chroma.
inline constexpr YcPixel kSentinel{12345, 30001, -30001};

inline std::int32_t randomIn(std::mt19937& rng, std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(rng);
}

inline YcPixel randomPixel(std::mt19937& rng, std::int32_t low = INT16_MIN, std::int32_t high = INT16_MAX) {
    return YcPixel{static_cast<std::int16_t>(randomIn(rng, low, high)),
                   static_cast<std::int16_t>(randomIn(rng, low, high)),
                   static_cast<std::int16_t>(randomIn(rng, low, high))};
}

// A host frame: `stride` x `rows` pixels with `kGuard` extra pixels before
// and after, all starting as kSentinel. Pixel (x, y) is element y*stride + x.
class GuardedFrame {
public:
    static constexpr std::int32_t kGuard = 64;

    GuardedFrame(std::int32_t width, std::int32_t height, std::int32_t stride, std::int32_t extraRows = 0)
        : width_(width),
          height_(height),
          stride_(stride),
          rows_(height + extraRows),
          storage_(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows_) + 2 * kGuard, kSentinel) {}

    YcPixel* data() { return storage_.data() + kGuard; }
    const YcPixel* data() const { return storage_.data() + kGuard; }
    YcPixel& at(std::int32_t x, std::int32_t y) { return data()[y * stride_ + x]; }
    const YcPixel& at(std::int32_t x, std::int32_t y) const { return data()[y * stride_ + x]; }
    FrameShape shape() const { return FrameShape{width_, height_, stride_}; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

    template <typename Fill>
    void fill(Fill&& pixelAt) {
        for (std::int32_t y = 0; y < height_; ++y)
            for (std::int32_t x = 0; x < width_; ++x) at(x, y) = pixelAt(x, y);
    }

    // Elements outside the width x height area (guards, stride padding,
    // extra rows) that no longer hold kSentinel.
    std::int64_t changedOutside() const {
        std::int64_t changed = 0;
        for (std::size_t i = 0; i < storage_.size(); ++i) {
            const auto element = static_cast<std::int64_t>(i) - kGuard;
            const bool inside = element >= 0 && element / stride_ < height_ && element % stride_ < width_;
            if (!inside && !(storage_[i] == kSentinel)) ++changed;
        }
        return changed;
    }

    // Pixels of the width x height area that still hold kSentinel.
    std::int64_t untouchedInside() const {
        std::int64_t untouched = 0;
        for (std::int32_t y = 0; y < height_; ++y)
            for (std::int32_t x = 0; x < width_; ++x)
                if (at(x, y) == kSentinel) ++untouched;
        return untouched;
    }

    bool operator==(const GuardedFrame& other) const { return storage_ == other.storage_; }

private:
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t stride_;
    std::int32_t rows_;
    std::vector<YcPixel> storage_;
};

// A work frame the test owns, of any whole-macroblock size.
struct OwnedWorkFrame {
    OwnedWorkFrame(std::int32_t width, std::int32_t height, YcPixel fill = kSentinel)
        : storage(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill),
          view{storage.data(), width, height, width} {}

    std::vector<YcPixel> storage;
    WorkFrame view;
};

// Smooth picture content with mild noise and a few hard edges: most pixels
// lie near the low band, so the smoother, the copy and the edges all occur.
inline YcPixel naturalPixel(std::int32_t x, std::int32_t y, std::mt19937& rng) {
    const std::int32_t edge = ((x / 37 + y / 23) % 3) * 600;
    const std::int32_t luma = 800 + (x * 7 + y * 5) % 1600 + edge + randomIn(rng, -12, 12);
    const std::int32_t cb = -600 + (x * 3) % 1200 + randomIn(rng, -8, 8);
    const std::int32_t cr = 500 - (y * 4) % 1000 + randomIn(rng, -8, 8);
    return YcPixel{static_cast<std::int16_t>(luma), static_cast<std::int16_t>(cb), static_cast<std::int16_t>(cr)};
}

}  // namespace zidizaz::test
