// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The two work frames of a filter pass: reconFrame holds the low-band
// reconstruction of the current frame, residualFrame the source minus it.
// Neither is cleared between frames: every position a frame reads has been
// written earlier for that same frame.
//
// FixedWorkFrames is the plug-in's storage: 1920 x 1088, meant to live in
// static (zero-initialised) storage, as the host contract wants no allocation
// per frame. SizedWorkFrames is for front ends that own their memory: it grows
// to any frame size (4K, 8K), rounded up to whole macroblocks. Within
// 1920 x 1088 both give identical output.

#include <cstdint>
#include <memory>

#include "common/frame_view.h"

namespace zidizaz {

inline constexpr std::int32_t kWorkWidth = 1920;
inline constexpr std::int32_t kWorkHeight = 1088;

struct WorkFrameContext {
    WorkFrame reconFrame;
    WorkFrame residualFrame;

    // True when a frame of this shape fits: its macroblocks lie inside both frames.
    bool fits(const FrameShape& shape) const;
};

// True when the macroblocks of a frame of this shape lie inside `frame`.
bool fitsMacroblocks(const WorkFrame& frame, const FrameShape& shape);

class FixedWorkFrames {
public:
    WorkFrameContext context();

private:
    YcPixel reconFrame_[kWorkWidth * kWorkHeight];
    YcPixel residualFrame_[kWorkWidth * kWorkHeight];
};

class SizedWorkFrames {
public:
    SizedWorkFrames() = default;
    SizedWorkFrames(std::int32_t width, std::int32_t height) { reserve(width, height); }

    // Grows (never shrinks) so that a width x height frame fits.
    void reserve(std::int32_t width, std::int32_t height);

    WorkFrameContext context();

private:
    // calloc'd: zero without writing, so pages no frame writes cost no memory.
    struct Free {
        void operator()(YcPixel* pixels) const;
    };
    std::unique_ptr<YcPixel[], Free> reconFrame_;
    std::unique_ptr<YcPixel[], Free> residualFrame_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

// Rounds a frame dimension up to whole macroblocks.
constexpr std::int32_t roundUpToMacroblocks(std::int32_t size) { return (size + 15) / 16 * 16; }

}  // namespace zidizaz
