#pragma once
// The comparison picture of `zidizaz snapshot`: frames in the working format
// side by side as one RGB image, and its encoding as PNG.

#include <cstdint>
#include <vector>

#include "common/yc_pixel.h"

namespace zidizaz::cli {

struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // 3 bytes a pixel, row after row
};

// Columns of background between two panels.
inline constexpr std::int32_t kPanelGap = 8;

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// One working-format pixel as 8-bit RGB: luma 0..4096 and chroma +-2048 are
// read as Y'CbCr with the BT.601 matrix, out-of-range colours clipped.
Rgb workingToRgb(const YcPixel& pixel);

// `panels` frames of width x height pixels (stride width), left to right,
// kPanelGap columns apart.
RgbImage sideBySide(const std::vector<const YcPixel*>& panels, std::int32_t width, std::int32_t height);

// Encodes as an 8-bit RGB PNG. Throws CliError if libpng fails.
std::vector<std::uint8_t> encodePng(const RgbImage& image);

}  // namespace zidizaz::cli
