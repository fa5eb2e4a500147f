// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A macroblock is the unit of the block round trip: one 16x16 area of the
// frame as six 8x8 blocks -- four luma quadrants and one Cb and one Cr block
// subsampled 4:2:0 -- on an 8-bit sample scale.

#include <array>
#include <cstdint>

#include "common/yc_pixel.h"

namespace zidizaz {

inline constexpr int kMacroblockSize = 16;
inline constexpr int kBlockSize = 8;
inline constexpr int kBlockValues = 64;
inline constexpr int kBlocksPerMacroblock = 6;
inline constexpr int kMacroblockValues = kBlockValues * kBlocksPerMacroblock;  // 384

// Block b occupies values 64*b .. 64*b + 63, row by row: luma top-left,
// top-right, bottom-left, bottom-right, then Cb and Cr.
using Macroblock = std::array<std::int32_t, kMacroblockValues>;

inline std::int32_t* blockOf(Macroblock& macroblock, int block) { return macroblock.data() + kBlockValues * block; }

// Reads the part of the 16x16 area at `source` that lies inside the frame
// (remainingWidth x remainingHeight, each at least 1, values above 16 act as
// 16). Only values fed by pixels inside the frame are written: the caller
// zeroes the macroblock first, so edge blocks are padded with zeros.
void gatherMacroblock(const YcPixel* source, Macroblock& macroblock, std::int32_t remainingWidth,
                      std::int32_t remainingHeight, std::int32_t stride);

// Writes all 256 pixels of the 16x16 area at `target`, always, back at the
// 16-bit scale (values times 16, low 16 bits kept).
void scatterMacroblock(const Macroblock& macroblock, YcPixel* target, std::int32_t stride);

}  // namespace zidizaz
