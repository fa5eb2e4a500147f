// SPDX-License-Identifier: BSD-2-Clause
// Pixels to macroblock and back. The gather reads only inside the frame and
// writes only the values those pixels feed; the scatter always writes the
// whole 16x16 area (the work frames are sized in whole macroblocks).
//
// Fast twins: low_band/x86/macroblock_vectors.h, with the pixel rows of each
// instruction set in macroblock_sse2.h and macroblock_avx2.h, and for the
// 16-bit block rows macroblock_words_avx2.h and macroblock_words_avx512.h.

#include "low_band/macroblock.h"

#include <algorithm>

#include "common/wrapping_arithmetic.h"

namespace zidizaz {
namespace {

constexpr int kLumaBlocks = 4;
constexpr int kCbBlock = 4;
constexpr int kCrBlock = 5;

}  // namespace

void gatherMacroblock(const YcPixel* source, Macroblock& macroblock, std::int32_t remainingWidth,
                      std::int32_t remainingHeight, std::int32_t stride) {
    const std::int32_t cw = std::min(remainingWidth, std::int32_t{kMacroblockSize});
    const std::int32_t ch = std::min(remainingHeight, std::int32_t{kMacroblockSize});

    // Luma: each quadrant takes the columns and rows of it inside the frame,
    // on the 8-bit scale (Y >> 4).
    for (int b = 0; b < kLumaBlocks; ++b) {
        const int qx = b % 2, qy = b / 2;
        const std::int32_t columns = std::min(8, cw - 8 * qx);
        const std::int32_t rows = std::min(8, ch - 8 * qy);
        std::int32_t* block = blockOf(macroblock, b);
        for (std::int32_t r = 0; r < rows; ++r) {
            const YcPixel* row = source + (8 * qy + r) * stride + 8 * qx;
            for (std::int32_t c = 0; c < columns; ++c) block[8 * r + c] = std::int32_t{row[c].y} >> 4;
        }
    }

    // Chroma, 4:2:0: each value combines the two vertically adjacent pixels of
    // one even column (odd columns are not read); the 32-bit sum >> 5 is the
    // 8-bit-scale mean of the pair.
    const std::int32_t chromaColumns = std::min(cw / 2, std::int32_t{8});
    const std::int32_t chromaRows = std::min(ch / 2, std::int32_t{8});
    std::int32_t* cbBlock = blockOf(macroblock, kCbBlock);
    std::int32_t* crBlock = blockOf(macroblock, kCrBlock);
    for (std::int32_t r = 0; r < chromaRows; ++r) {
        const YcPixel* upper = source + (2 * r) * stride;
        const YcPixel* lower = upper + stride;
        for (std::int32_t c = 0; c < chromaColumns; ++c) {
            cbBlock[8 * r + c] = (std::int32_t{upper[2 * c].cb} + std::int32_t{lower[2 * c].cb}) >> 5;
            crBlock[8 * r + c] = (std::int32_t{upper[2 * c].cr} + std::int32_t{lower[2 * c].cr}) >> 5;
        }
    }
}

void scatterMacroblock(const Macroblock& macroblock, YcPixel* target, std::int32_t stride) {
    const std::int32_t* cbBlock = macroblock.data() + kBlockValues * kCbBlock;
    const std::int32_t* crBlock = macroblock.data() + kBlockValues * kCrBlock;
    for (int py = 0; py < kMacroblockSize; ++py) {
        YcPixel* row = target + py * stride;
        const std::int32_t* lumaRow = macroblock.data() + kBlockValues * (2 * (py / 8)) + 8 * (py % 8);
        const std::int32_t* cbRow = cbBlock + 8 * (py / 2);
        const std::int32_t* crRow = crBlock + 8 * (py / 2);
        for (int px = 0; px < kMacroblockSize; ++px) {
            const std::int32_t luma = lumaRow[kBlockValues * (px / 8) + px % 8];
            row[px].y = lowSixteenBits(wrapMul(luma, 16));
            row[px].cb = lowSixteenBits(wrapMul(cbRow[px / 2], 16));
            row[px].cr = lowSixteenBits(wrapMul(crRow[px / 2], 16));
        }
    }
}

}  // namespace zidizaz
