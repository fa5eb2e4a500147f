// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Views of frames the engine works on. The engine never owns frame memory: a
// view is a pointer plus the shape, and pixel (x, y) is element y*stride + x.

#include <cstdint>

#include "common/yc_pixel.h"

namespace zidizaz {

// Width and height of the area to process, and the row stride in pixels shared
// by the source and destination buffers of one frame.
struct FrameShape {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
};

// A work frame: engine-owned scratch of `width` x `height` pixels (a whole
// number of macroblocks) with row stride `stride`.
struct WorkFrame {
    YcPixel* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;

    YcPixel& at(std::int32_t x, std::int32_t y) const { return pixels[y * stride + x]; }
};

}  // namespace zidizaz
