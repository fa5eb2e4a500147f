// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The fast codec pass over a band of macroblock rows: the fast twin of
// runCodecRowsReference (low_band/codec_pass.cpp), written once over a kernel
// description K and compiled once per instruction set, local to each kernel
// file (codec_pass_sse2.cpp, codec_pass_avx2.cpp):
//   K::Row   eight 32-bit lanes, one row of an 8x8 block (common/x86/simd_*.h)
//   K::Rows  pixel rows to block rows and back (macroblock_sse2.h, macroblock_avx2.h)
// The pieces, each the twin of a reference file: macroblock_vectors.h
// (low_band/macroblock.cpp), dct_vectors.h (low_band/dct.cpp), quantizer_vectors.h
// (low_band/quantizer.cpp). A block is eight row vectors, transposed before
// each one-dimensional pass.

#include <cstdint>

#include "low_band/x86/dct_vectors.h"
#include "low_band/x86/macroblock_vectors.h"
#include "low_band/x86/quantizer_vectors.h"
#include "common/simd_inline.h"
#include "common/yc_pixel.h"

namespace {

template <class K>
class CodecPassVectors {
public:
    using R = typename K::Row;
    using V = typename R::V;

    static void run(const zidizaz::YcPixel* source, std::int32_t width, std::int32_t height, std::int32_t stride,
                    zidizaz::YcPixel* recon, std::int32_t reconStride, std::int32_t firstRow, std::int32_t endRow) {
        for (std::int32_t row = firstRow; row < endRow; ++row) {
            const std::int32_t y = row * 16;
            for (std::int32_t x = 0; x < width; x += 16) {
                // Sixteen rows far apart are more streams than the hardware
                // follows: fetch those of the macroblock after next ahead.
                if (x + 32 < width) {
                    const std::int32_t rows = height - y < 16 ? height - y : 16;
                    // The first and the last byte of that macroblock's part of a row.
                    const std::int32_t last = (width - (x + 32) < 16 ? width - (x + 32) : 16) * 6 - 1;
                    for (std::int32_t py = 0; py < rows; ++py) {
                        const char* ahead = reinterpret_cast<const char*>(source + (y + py) * stride + x + 32);
                        R::prefetch(ahead);
                        R::prefetch(ahead + last);
                        R::prefetch(reinterpret_cast<const char*>(recon + (y + py) * reconStride + x + 32));
                        // reconFrame holds whole macroblocks: all 96 bytes exist.
                        R::prefetch(reinterpret_cast<const char*>(recon + (y + py) * reconStride + x + 32) + 95);
                    }
                }
                V blocks[6][8];
                const YcPixelPtr corner = source + y * stride + x;
                if (width - x >= 16 && height - y >= 16)
                    Macroblock::gatherFull(corner, stride, blocks);
                else
                    Macroblock::gatherPartial(corner, stride, width - x, height - y, blocks);
                for (int b = 0; b < 6; ++b) roundTrip(blocks[b]);
                Macroblock::scatter(blocks, recon + y * reconStride + x, reconStride);
            }
        }
    }

    // The steps of the round trip on their own, on `count` blocks of 64
    // values in memory (row by row, in place): this level's CodecBlockSteps
    // (low_band/codec_pass.h), which the checker runs on crafted blocks.
    static void forwardDctBlocks(std::int32_t* blocks, std::int32_t count) { forEachBlock<Dct::forward>(blocks, count); }
    static void quantizeRoundTripBlocks(std::int32_t* blocks, std::int32_t count) {
        forEachBlock<QuantizerVectors<R>::roundTrip>(blocks, count);
    }
    static void inverseDctBlocks(std::int32_t* blocks, std::int32_t count) { forEachBlock<Dct::inverse>(blocks, count); }

    // The planar path's band in band tiles (common/band_tiles.h): the
    // macroblock rows of its first `rows` rows, read from the tiles' source
    // planes; the reconstruction's luma goes into their kReconY plane, its
    // chroma at half resolution into `reconChroma` (row 0 for rows 0 and 1)
    // when that is given.
    static void runTiles(const zidizaz::BandTiles& band, std::int32_t width, std::int32_t rows,
                         const zidizaz::HalfChroma* reconChroma) {
        using Tiles = zidizaz::BandTiles;
        for (std::int32_t y = 0; y < rows; y += 16) {
            for (std::int32_t x = 0; x < width; x += 16) {
                const std::int32_t tile = Tiles::tileOf(x), column = Tiles::columnInTile(x);
                const std::int16_t* luma = band.at(tile, y, Tiles::kSourceY) + column;
                const std::int16_t* cb = band.at(tile, y, Tiles::kSourceCb) + column;
                const std::int16_t* cr = band.at(tile, y, Tiles::kSourceCr) + column;
                V blocks[6][8];
                if (width - x >= 16 && rows - y >= 16)
                    Macroblock::gatherFullTile(luma, cb, cr, blocks);
                else
                    Macroblock::gatherPartialTile(luma, cb, cr, width - x, rows - y, blocks);
                for (int b = 0; b < 6; ++b) roundTrip(blocks[b]);
                std::int16_t* chromaCb = nullptr;
                std::int16_t* chromaCr = nullptr;
                if (reconChroma != nullptr) {
                    const std::ptrdiff_t at = y / 2 * reconChroma->stride + x / 2;
                    chromaCb = reconChroma->cb + at;
                    chromaCr = reconChroma->cr + at;
                }
                Macroblock::scatterTile(blocks, band, tile, column, y, chromaCb, chromaCr,
                                        reconChroma != nullptr ? reconChroma->stride : 0);
            }
        }
    }

private:
    using YcPixelPtr = const zidizaz::YcPixel*;
    using Macroblock = MacroblockVectors<R, typename K::Rows>;
    using Dct = DctVectors<R>;

    static void roundTrip(V r[8]) {
        Dct::forward(r);
        QuantizerVectors<R>::roundTrip(r);
        Dct::inverse(r);
    }

    template <void (*kStep)(V*)>
    static void forEachBlock(std::int32_t* blocks, std::int32_t count) {
        for (std::int32_t b = 0; b < count; ++b) {
            std::int32_t* block = blocks + 64 * b;
            V r[8];
            for (int v = 0; v < 8; ++v) r[v] = R::load(block + 8 * v);
            kStep(r);
            for (int v = 0; v < 8; ++v) R::store(block + 8 * v, r[v]);
        }
    }
};

}  // namespace
