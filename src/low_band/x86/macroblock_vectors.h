// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Pixels to the six blocks of a macroblock and back, as block-row vectors:
// the fast twin of gatherMacroblock and scatterMacroblock
// (low_band/macroblock.cpp). R is the 8x32-bit row type, Rows the pixel-row
// conversions of the instruction set (macroblock_sse2.h, macroblock_avx2.h).

#include <cstdint>
#include <cstring>

#include "common/band_tiles.h"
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

    // ---- the band tiles of the planar path (common/band_tiles.h) ----
    // Rows must then also give the plane-row conversions lumaPlaneRow,
    // chromaPlaneRow, storeLumaPlaneRow and storeChromaHalfRow.
    using Tiles = zidizaz::BandTiles;

    // A macroblock wholly inside the frame; `luma` and the chroma planes
    // point at its top-left pixel in the tile, rows kRowStride apart.
    static void gatherFullTile(const std::int16_t* luma, const std::int16_t* cb, const std::int16_t* cr,
                               V blocks[6][8]) {
        for (int py = 0; py < 16; ++py) {
            const int top = py / 8 * 2;
            Rows::lumaPlaneRow(luma + py * Tiles::kRowStride, blocks[top][py % 8], blocks[top + 1][py % 8]);
        }
        for (int r = 0; r < 8; ++r) {
            const std::ptrdiff_t upper = 2 * r * Tiles::kRowStride;
            Rows::chromaPlaneRow(cb + upper, cb + upper + Tiles::kRowStride, blocks[4][r]);
            Rows::chromaPlaneRow(cr + upper, cr + upper + Tiles::kRowStride, blocks[5][r]);
        }
    }

    // An edge macroblock, as gatherPartial.
    static void gatherPartialTile(const std::int16_t* luma, const std::int16_t* cb, const std::int16_t* cr,
                                  std::int32_t remainingWidth, std::int32_t remainingHeight, V blocks[6][8]) {
        alignas(32) std::int32_t values[6][64] = {};
        const std::int32_t cw = remainingWidth < 16 ? remainingWidth : 16;
        const std::int32_t ch = remainingHeight < 16 ? remainingHeight : 16;
        for (std::int32_t py = 0; py < ch; ++py)
            for (std::int32_t px = 0; px < cw; ++px)
                values[py / 8 * 2 + px / 8][py % 8 * 8 + px % 8] = std::int32_t{luma[py * Tiles::kRowStride + px]} >> 4;
        const std::int32_t chromaColumns = cw / 2 < 8 ? cw / 2 : 8;
        const std::int32_t chromaRows = ch / 2 < 8 ? ch / 2 : 8;
        for (std::int32_t r = 0; r < chromaRows; ++r) {
            const std::ptrdiff_t upper = 2 * r * Tiles::kRowStride;
            const std::ptrdiff_t lower = upper + Tiles::kRowStride;
            for (std::int32_t c = 0; c < chromaColumns; ++c) {
                values[4][8 * r + c] = (std::int32_t{cb[upper + 2 * c]} + std::int32_t{cb[lower + 2 * c]}) >> 5;
                values[5][8 * r + c] = (std::int32_t{cr[upper + 2 * c]} + std::int32_t{cr[lower + 2 * c]}) >> 5;
            }
        }
        for (int b = 0; b < 6; ++b)
            for (int r = 0; r < 8; ++r) blocks[b][r] = R::load(values[b] + 8 * r);
    }

    // The reconstruction of the macroblock at column x of the tile (a
    // multiple of 16), rows y .. y + 15 of the band: its luma into the
    // tile's kReconY plane and, for the first and last macroblock of a
    // tile, the apron of the neighbour that holds those columns too; its
    // chroma at half resolution into `chroma` (cb, cr at its top-left), if given.
    static void scatterTile(V blocks[6][8], const Tiles& band, std::int32_t tile, std::int32_t x, std::int32_t y,
                            std::int16_t* chromaCb, std::int16_t* chromaCr, std::ptrdiff_t chromaStride) {
        const bool leftApron = x == 0 && tile > 0;
        const bool rightApron = x == Tiles::kTile - 16 && tile + 1 < band.tiles;
        for (int py = 0; py < 16; ++py) {
            const int top = py / 8 * 2;
            std::int16_t* row = band.at(tile, y + py, Tiles::kReconY) + x;
            Rows::storeLumaPlaneRow(row, blocks[top][py % 8], blocks[top + 1][py % 8]);
            // The apron columns are those of the neighbour's first or last eight.
            if (leftApron) std::memcpy(band.at(tile - 1, y + py, Tiles::kReconY) + Tiles::kTile, row, 8 * sizeof *row);
            if (rightApron) std::memcpy(band.at(tile + 1, y + py, Tiles::kReconY) - 8, row + 8, 8 * sizeof *row);
        }
        if (chromaCb == nullptr) return;
        for (int r = 0; r < 8; ++r) {
            Rows::storeChromaHalfRow(chromaCb + r * chromaStride, blocks[4][r]);
            Rows::storeChromaHalfRow(chromaCr + r * chromaStride, blocks[5][r]);
        }
    }
};

}  // namespace
