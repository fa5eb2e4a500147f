// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Numbers that help choose the settings for a frame: how much of it the
// threshold lets the smoother change, and how plainly the 8-pixel block grid
// shows.

#include <cstdint>
#include <optional>
#include <vector>

#include "zidizaz/zidizaz.h"

namespace zidizaz::preview {

// The share (0..1) of pixels whose luma residual lets the smoother at them.
double smoothedShare(const std::vector<std::int32_t>& residual, std::int32_t threshold);

// Blockiness of a frame's luma: the mean step between neighbours across the
// 8-pixel block grid (columns 7|8, 15|16, ..., and the same for rows) divided
// by the mean step between neighbours inside the blocks. 1.0 means no grid
// shows; coded video with visible blocks is well above. Nothing when the
// frame is too small to have both kinds of step or is flat inside its blocks.
std::optional<double> blockiness(const zidizaz_yc_pixel* frame, std::int32_t width, std::int32_t height);

// The same from sums of whole steps, which add up exactly over parts of a
// frame, so that rows can be counted on several threads.
struct BlockSteps {
    std::int64_t acrossSum = 0;
    std::int64_t acrossCount = 0;
    std::int64_t insideSum = 0;
    std::int64_t insideCount = 0;
    BlockSteps& operator+=(const BlockSteps& other);
};
// The steps into the pixels of rows firstRow .. endRow - 1 of a frame: from
// the left neighbour and, below row 0, from the one above.
BlockSteps blockSteps(const zidizaz_yc_pixel* frame, std::int32_t width, std::int32_t firstRow, std::int32_t endRow);
std::optional<double> blockiness(const BlockSteps& steps);

// Working luma units that one 8-bit code spans in a stream of this range:
// 4096 / 219 in limited range (the default), 4096 / 255 in full range.
double workingUnitsPerCode(zidizaz_range range);

}  // namespace zidizaz::preview
