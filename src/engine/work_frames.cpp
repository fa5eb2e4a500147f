// SPDX-License-Identifier: BSD-2-Clause
#include "engine/work_frames.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace zidizaz {

// Decides whether a frame's whole macroblocks fit the work storage, and hands that storage out as
// views that own nothing. A 1920 x 1080 frame needs 1088 rows, while an empty one fits anywhere.
// Take a context after reserve, since growing frees the buffers that earlier contexts point to.
bool fitsMacroblocks(const WorkFrame& frame, const FrameShape& shape) {
    if (shape.isEmpty()) return true;
    // Compared without rounding up first: a width near 2^31 must not wrap.
    return shape.width <= frame.width && shape.height <= frame.height &&
           roundUpToMacroblocks(shape.width) <= frame.width && roundUpToMacroblocks(shape.height) <= frame.height;
}

bool WorkFrameContext::fits(const FrameShape& shape) const {
    return fitsMacroblocks(reconFrame, shape) && fitsMacroblocks(residualFrame, shape);
}

WorkFrameContext FixedWorkFrames::context() {
    return WorkFrameContext{
        WorkFrame{reconFrame_, kWorkWidth, kWorkHeight, kWorkWidth},
        WorkFrame{residualFrame_, kWorkWidth, kWorkHeight, kWorkWidth},
    };
}

// Each dimension grows on its own: holding 1920 x 1088, a request for 1280 x 2160 gives 1920 x
// 2160. Negative sizes count as zero, and growing discards the old pixels.
void SizedWorkFrames::reserve(std::int32_t width, std::int32_t height) {
    const std::int32_t neededWidth = std::max(width_, roundUpToMacroblocks(std::max(width, std::int32_t{0})));
    const std::int32_t neededHeight = std::max(height_, roundUpToMacroblocks(std::max(height, std::int32_t{0})));
    if (neededWidth == width_ && neededHeight == height_) return;
    const std::size_t pixels = static_cast<std::size_t>(neededWidth) * static_cast<std::size_t>(neededHeight);
    // Zero, like the plug-in's static work frames. Both are allocated before
    // either is replaced, so a failure changes nothing.
    auto zeroed = [pixels] {
        std::unique_ptr<YcPixel[], Free> frame(static_cast<YcPixel*>(std::calloc(pixels, sizeof(YcPixel))));
        // calloc may return null for zero pixels, which is no failure.
        if (frame == nullptr && pixels > 0) throw std::bad_alloc();
        return frame;
    };
    auto reconFrame = zeroed();
    auto residualFrame = zeroed();
    reconFrame_ = std::move(reconFrame);
    residualFrame_ = std::move(residualFrame);
    width_ = neededWidth;
    height_ = neededHeight;
}

// Memory from calloc must go back through free, not the delete[] that unique_ptr would use by
// default.
void SizedWorkFrames::Free::operator()(YcPixel* pixels) const { std::free(pixels); }

// The stride equals the grown width, not the width of the frame being filtered.
WorkFrameContext SizedWorkFrames::context() {
    return WorkFrameContext{
        WorkFrame{reconFrame_.get(), width_, height_, width_},
        WorkFrame{residualFrame_.get(), width_, height_, width_},
    };
}

}  // namespace zidizaz
