// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// PNG files of RGB pictures, through libpng.

#include <cstdint>
#include <vector>

#include "preview/rgb_image.h"

namespace zidizaz::preview {

// The PNG file of `image`, 8 bits per channel. Throws std::runtime_error
// (with libpng's message) if the encoder fails.
std::vector<std::uint8_t> encodePng(const RgbImage& image);

}  // namespace zidizaz::preview
