// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Pictures for people to look at: frames of the working format turned into
// 8-bit RGB, cut out and enlarged with square pixels.

#include <cstdint>
#include <vector>

#include "zidizaz/zidizaz.h"

namespace zidizaz::preview {

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class RgbImage {
public:
    RgbImage() = default;
    RgbImage(std::int32_t width, std::int32_t height, Rgb fill);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    // 3 bytes a pixel (red, green, blue), row after row, no padding.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    Rgb at(std::int32_t x, std::int32_t y) const {
        const std::uint8_t* p = bytes_.data() + index(x, y);
        return Rgb{p[0], p[1], p[2]};
    }
    void set(std::int32_t x, std::int32_t y, Rgb rgb) {
        std::uint8_t* p = bytes_.data() + index(x, y);
        p[0] = rgb.red;
        p[1] = rgb.green;
        p[2] = rgb.blue;
    }
    // set() for a pixel that may lie outside the image, where it is dropped.
    void put(std::int32_t x, std::int32_t y, Rgb rgb) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) set(x, y, rgb);
    }
    // Copies `image` with its top-left corner at (left, top), clipped to this image.
    void paste(const RgbImage& image, std::int32_t left, std::int32_t top);
    void fill(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, Rgb rgb);

private:
    std::size_t index(std::int32_t x, std::int32_t y) const {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
    }

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// A part of a frame: columns x .. x+width-1 of rows y .. y+height-1.
struct Region {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Region&, const Region&) = default;
};

// One working-format pixel as 8-bit RGB: luma 0..4096 and chroma +-2048 read
// as Y'CbCr with the BT.601 matrix, colours outside the cube clipped.
Rgb workingToRgb(const zidizaz_yc_pixel& pixel);

// The pixels of `region` of a frame of `frameWidth` columns (stride
// frameWidth), each as workingToRgb gives it.
RgbImage workingImage(const zidizaz_yc_pixel* frame, std::int32_t frameWidth, const Region& region);

// `image` enlarged `zoom` times, every pixel a zoom x zoom square.
RgbImage enlarge(const RgbImage& image, int zoom);

}  // namespace zidizaz::preview
