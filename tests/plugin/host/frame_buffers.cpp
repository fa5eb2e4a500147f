// SPDX-License-Identifier: BSD-2-Clause
#include "tests/plugin/host/frame_buffers.h"

#include <algorithm>
#include <random>

namespace zidizaz::host {
namespace {

// The last row ends at the width, not at the stride: 40 x 24 with stride 48 gives 48 * 23 + 40 =
// 1144 pixels, not 1152. The height must be at least 1.
std::size_t pixelsFor(std::int32_t width, std::int32_t height, std::int32_t stride) {
    return static_cast<std::size_t>(stride) * (height - 1) + width;
}

}  // namespace

// `destination` and `originalSource` take their size from `source`, which works because the class
// declares `source` before them. The same seed gives the same frame on every run.
FrameBuffers::FrameBuffers(std::int32_t width_, std::int32_t height_, std::int32_t stride_, std::uint32_t seed)
    : width(width_), height(height_), stride(stride_), source(pixelsFor(width_, height_, stride_)),
      destination(source.size()), originalSource(source.size()) {
    std::mt19937 random(seed);
    for (YcPixel& pixel : originalSource) {
        pixel.y = static_cast<std::int16_t>(random() % 4097);
        // The remainder is made signed before the subtraction, so 0 becomes -2048 and 4096 becomes
        // 2048 without unsigned wrap-around.
        pixel.cb = static_cast<std::int16_t>(static_cast<std::int32_t>(random() % 4097) - 2048);
        pixel.cr = static_cast<std::int16_t>(static_cast<std::int32_t>(random() % 4097) - 2048);
    }
    std::copy(originalSource.begin(), originalSource.end(), source.data());
    resetDestination();
}

// Buffer sizes come from the vector and are not checked against the shape, although outputArea and
// paddingUntouched index by width, height and stride.
FrameBuffers::FrameBuffers(std::int32_t width_, std::int32_t height_, std::int32_t stride_,
                           const std::vector<YcPixel>& pixels)
    : width(width_), height(height_), stride(stride_), source(pixels.size()), destination(pixels.size()),
      originalSource(pixels) {
    std::copy(originalSource.begin(), originalSource.end(), source.data());
    resetDestination();
}

// Compares the columns past the width too.
bool FrameBuffers::sourceUnchanged() const {
    return std::equal(originalSource.begin(), originalSource.end(), source.data());
}

bool FrameBuffers::destinationUntouched() const {
    return std::all_of(destination.data(), destination.data() + destination.size(),
                       [](const YcPixel& pixel) { return pixel == kUntouchedPixel; });
}

bool FrameBuffers::paddingUntouched() const {
    // The last row is left out because the buffer has nothing right of its width: in the
    // 1144-pixel example, row 23, column 40 would be index 1144, one past the end.
    for (std::int32_t y = 0; y + 1 < height; ++y)
        for (std::int32_t x = width; x < stride; ++x)
            if (!(destination[static_cast<std::size_t>(y) * stride + x] == kUntouchedPixel)) return false;
    return true;
}

// Drops the padding, so pixel i of the result lies at column i % width, row i / width, whatever
// the stride. Outputs can then be compared directly as vectors.
std::vector<YcPixel> FrameBuffers::outputArea() const {
    std::vector<YcPixel> area;
    area.reserve(static_cast<std::size_t>(width) * height);
    for (std::int32_t y = 0; y < height; ++y)
        area.insert(area.end(), destination.data() + static_cast<std::size_t>(y) * stride,
                    destination.data() + static_cast<std::size_t>(y) * stride + width);
    return area;
}

}  // namespace zidizaz::host
