// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The band-tile side of the sweeps that hold several blocks a vector
// (codec_pass_pairs.h, codec_pass_words.h): a step of kColumns pixel columns
// (one or more macroblocks side by side, never across a tile) read from the
// source planes of the tiles as three groups of eight rows, and the
// reconstruction's luma written back together with the aprons of the tiles
// beside it, which hold copies of their neighbours' outer eight columns.

#include <cstdint>
#include <cstring>

#include "common/band_tiles.h"
#include "common/yc_pixel.h"

namespace {

template <int kColumns>
struct TileSteps {
    using Tiles = zidizaz::BandTiles;
    static_assert(Tiles::kTile % kColumns == 0, "a step of the codec pass lies within one tile");
    static constexpr std::ptrdiff_t kDown = Tiles::kRowStride;

    // groups[0] and groups[1]: the upper and lower eight luma rows of the
    // step at (x, y); groups[2]: its eight chroma rows. A step cut by the
    // band's width or rows goes through
    // gatherPartial(remainingWidth, remainingHeight, groups, pixel(px, py)).
    template <class Rows, class V, class GatherPartial>
    static void load(const Tiles& band, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t rows,
                     V groups[3][8], const GatherPartial& gatherPartial) {
        const std::int32_t tile = Tiles::tileOf(x), column = Tiles::columnInTile(x);
        const std::int16_t* luma = band.at(tile, y, Tiles::kSourceY) + column;
        const std::int16_t* cb = band.at(tile, y, Tiles::kSourceCb) + column;
        const std::int16_t* cr = band.at(tile, y, Tiles::kSourceCr) + column;
        if (width - x >= kColumns && rows - y >= 16) {
            for (int py = 0; py < 16; ++py) groups[py / 8][py % 8] = Rows::lumaPlaneRow(luma + py * kDown);
            for (int r = 0; r < 8; ++r) {
                const std::ptrdiff_t upper = 2 * r * kDown;
                groups[2][r] = Rows::chromaPlaneRow(cb + upper, cb + upper + kDown, cr + upper, cr + upper + kDown);
            }
        } else {
            gatherPartial(width - x, rows - y, groups, [&](std::int32_t px, std::int32_t py) {
                const std::ptrdiff_t at = py * kDown + px;
                return zidizaz::YcPixel{luma[at], cb[at], cr[at]};
            });
        }
    }

    // The sixteen reconstructed luma rows of the step at (x, y), each
    // written by storeRow(row, py) into the tile and then, for a step at
    // either edge of a tile, copied into the apron of the tile beside.
    template <class StoreRow>
    static void storeLuma(const Tiles& band, std::int32_t x, std::int32_t y, const StoreRow& storeRow) {
        const std::int32_t tile = Tiles::tileOf(x), column = Tiles::columnInTile(x);
        const bool leftApron = column == 0 && tile > 0;
        const bool rightApron = column + kColumns == Tiles::kTile && tile + 1 < band.tiles;
        for (int py = 0; py < 16; ++py) {
            std::int16_t* row = band.at(tile, y + py, Tiles::kReconY) + column;
            storeRow(row, py);
            if (leftApron) std::memcpy(band.at(tile - 1, y + py, Tiles::kReconY) + Tiles::kTile, row, 8 * sizeof *row);
            if (rightApron) std::memcpy(band.at(tile + 1, y + py, Tiles::kReconY) - 8, row + kColumns - 8, 8 * sizeof *row);
        }
    }
};

}  // namespace
