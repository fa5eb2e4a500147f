// SPDX-License-Identifier: BSD-2-Clause
#include "preview/rgb_image.h"

#include <algorithm>
#include <cstring>

namespace zidizaz::preview {
namespace {

// Rounds to the nearest code, halves up, and clips to 0..255 without a
// library call: the tuner converts a whole frame at every change of a control.
std::uint8_t toByte(double value) {
    // The added half turns the truncating cast into rounding: 0.5 scales to 127.5 and ends as 128.
    const double scaled = value * 255.0 + 0.5;
    // The limits are tested before the cast, because converting a double that does not fit the
    // integer type is undefined.
    return scaled <= 0.0 ? 0 : scaled >= 255.0 ? 255 : static_cast<std::uint8_t>(scaled);
}

}  // namespace

RgbImage::RgbImage(std::int32_t width, std::int32_t height, Rgb fill)
    : width_(width), height_(height), bytes_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    for (std::size_t i = 0; i < bytes_.size(); i += 3) {
        bytes_[i] = fill.red;
        bytes_[i + 1] = fill.green;
        bytes_[i + 2] = fill.blue;
    }
}

void RgbImage::paste(const RgbImage& image, std::int32_t left, std::int32_t top) {
    // The columns of the pasted image that land inside this one: left = -3 skips its first 3, and
    // left = 8 in an image 10 wide ends after 2.
    const std::int32_t firstX = std::max(0, -left);
    const std::int32_t endX = std::min(image.width(), width_ - left);
    // Without this return a negative width would turn into a huge size_t in the memcpy below.
    if (firstX >= endX) return;
    for (std::int32_t y = std::max(0, -top); y < image.height() && top + y < height_; ++y) {
        // memcpy forbids overlap, so the pasted image must not be this image itself.
        std::memcpy(bytes_.data() + index(left + firstX, top + y), image.bytes_.data() + image.index(firstX, y),
                    static_cast<std::size_t>(endX - firstX) * 3);
    }
}

void RgbImage::fill(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, Rgb rgb) {
    // Clipping both bounds lets the rectangle hang over any edge, which set() alone would not
    // allow; an empty or negative size paints nothing.
    for (std::int32_t y = std::max(0, top); y < std::min(height_, top + height); ++y) {
        for (std::int32_t x = std::max(0, left); x < std::min(width_, left + width); ++x) set(x, y, rgb);
    }
}

Rgb workingToRgb(const zidizaz_yc_pixel& pixel) {
    // Brings luma to 0..1 and chroma to -0.5..0.5, the scale the matrix factors expect. Luma 2048
    // with cb 0 and cr 1024 gives red 0.8505, green 0.3215 and blue 0.5, that is (217, 82, 128).
    const double luma = pixel.y / 4096.0;
    const double cb = pixel.cb / 4096.0;
    const double cr = pixel.cr / 4096.0;
    return Rgb{toByte(luma + 1.402 * cr), toByte(luma - 0.344136 * cb - 0.714136 * cr), toByte(luma + 1.772 * cb)};
}

RgbImage workingImage(const zidizaz_yc_pixel* frame, std::int32_t frameWidth, const Region& region) {
    RgbImage image(region.width, region.height, Rgb{0, 0, 0});
    for (std::int32_t y = 0; y < region.height; ++y) {
        const zidizaz_yc_pixel* row =
            frame + static_cast<std::size_t>(region.y + y) * static_cast<std::size_t>(frameWidth) + region.x;
        for (std::int32_t x = 0; x < region.width; ++x) image.set(x, y, workingToRgb(row[x]));
    }
    return image;
}

RgbImage enlarge(const RgbImage& image, int zoom) {
    if (zoom == 1) return image;
    RgbImage result(image.width() * zoom, image.height() * zoom, Rgb{0, 0, 0});
    for (std::int32_t y = 0; y < result.height(); ++y) {
        // Integer division repeats the source pixels: at zoom 3 the columns 3, 4 and 5 all read
        // column 1. The zoom must be at least 1.
        for (std::int32_t x = 0; x < result.width(); ++x) result.set(x, y, image.at(x / zoom, y / zoom));
    }
    return result;
}

}  // namespace zidizaz::preview
