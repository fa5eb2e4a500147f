// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Samples of 10- and 12-bit streams are stored in 16 bits, so a damaged or
// badly made stream can hold codes above the largest its depth has (1023,
// 4095). The conversion reads them as that largest code, so the filtered
// frame no longer gives them back, even at --threshold 0; the command says
// so once, naming the first frame and plane where it happened.

#include <cstdint>
#include <optional>

#include "cli/y4m/picture_format.h"

namespace zidizaz::cli {

// The first plane (0 Y, 1 Cb, 2 Cr) of a frame's payload that holds a code
// above 2^bitDepth - 1; nothing for 8- and 16-bit streams, whose codes all fit.
std::optional<int> planeWithCodesAboveMaximum(const PictureFormat& format, const std::uint8_t* payload);

}  // namespace zidizaz::cli
