// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Pixels to the six blocks of a macroblock and back, as block-row vectors:
// the fast twin of gatherMacroblock and scatterMacroblock
// (codec/macroblock.cpp). R is the 8x32-bit row type, Rows the pixel-row
// conversions of the instruction set (macroblock_sse2.h, macroblock_avx2.h).

#include <cstdint>

#include "common/yc_pixel.h"

namespace {

template <class R, class Rows>
struct MacroblockVectors {
    using V = typename R::V;

    // A macroblock wholly inside the frame.
    static void gatherFull(const zidizaz::YcPixel* corner, std::int32_t stride, V blocks[6][8]) {
        for (int py = 0; py < 16; ++py) {
            const int top = py / 8 * 2;
            Rows::lumaRow(corner + py * stride, blocks[top][py % 8], blocks[top + 1][py % 8]);
        }
        for (int r = 0; r < 8; ++r)
            Rows::chromaRow(corner + 2 * r * stride, corner + (2 * r + 1) * stride, blocks[4][r], blocks[5][r]);
    }

    // An edge macroblock: only the pixels inside the frame feed values, the
    // rest of every block stays zero (as the reference gather leaves it).
    static void gatherPartial(const zidizaz::YcPixel* corner, std::int32_t stride, std::int32_t remainingWidth,
                              std::int32_t remainingHeight, V blocks[6][8]) {
        alignas(32) std::int32_t values[6][64] = {};
        const std::int32_t cw = remainingWidth < 16 ? remainingWidth : 16;
        const std::int32_t ch = remainingHeight < 16 ? remainingHeight : 16;
        for (std::int32_t py = 0; py < ch; ++py)
            for (std::int32_t px = 0; px < cw; ++px)
                values[py / 8 * 2 + px / 8][py % 8 * 8 + px % 8] = std::int32_t{corner[py * stride + px].y} >> 4;
        const std::int32_t chromaColumns = cw / 2 < 8 ? cw / 2 : 8;
        const std::int32_t chromaRows = ch / 2 < 8 ? ch / 2 : 8;
        for (std::int32_t r = 0; r < chromaRows; ++r) {
            const zidizaz::YcPixel* upper = corner + 2 * r * stride;
            const zidizaz::YcPixel* lower = upper + stride;
            for (std::int32_t c = 0; c < chromaColumns; ++c) {
                values[4][8 * r + c] = (std::int32_t{upper[2 * c].cb} + std::int32_t{lower[2 * c].cb}) >> 5;
                values[5][8 * r + c] = (std::int32_t{upper[2 * c].cr} + std::int32_t{lower[2 * c].cr}) >> 5;
            }
        }
        for (int b = 0; b < 6; ++b)
            for (int r = 0; r < 8; ++r) blocks[b][r] = R::load(values[b] + 8 * r);
    }

    // Always the whole 16x16 area: the work frames hold whole macroblocks.
    static void scatter(V blocks[6][8], zidizaz::YcPixel* corner, std::int32_t stride) {
        for (int py = 0; py < 16; ++py) {
            const int top = py / 8 * 2;
            Rows::storeRow(corner + py * stride, blocks[top][py % 8], blocks[top + 1][py % 8], blocks[4][py / 2],
                           blocks[5][py / 2]);
        }
    }
};

}  // namespace
