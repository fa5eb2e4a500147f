// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The fast codec pass with two blocks in every vector: the twin of
// runCodecRowsReference (low_band/codec_pass.cpp) for row types that hold the
// same row of two 8x8 blocks side by side (Avx512PairRow), written over a
// kernel description K like codec_pass_vectors.h:
//   K::Row   sixteen 32-bit lanes, a row of two blocks (common/x86/simd_avx512.h)
//   K::Rows  pixel rows to pair rows and back (macroblock_avx512.h)
// A macroblock is three pairs: the upper luma blocks (0, 1), the lower ones
// (2, 3), and Cb with Cr (4, 5). The DCT pair and the quantiser are those of
// one block a vector (dct_vectors.h, quantizer_vectors.h), lane by lane:
// their masks hold for each block, their tests for both at once (a test
// that holds for only one block takes the general path for both, which
// gives the same bits).

#include <cstdint>
#include <cstring>

#include "low_band/codec_pass.h"
#include "low_band/x86/codec_tile_steps.h"
#include "low_band/x86/dct_vectors.h"
#include "low_band/x86/quantizer_vectors.h"
#include "common/band_tiles.h"
#include "common/yc_pixel.h"

namespace {

template <class K>
class CodecPassPairs {
public:
    using R = typename K::Row;
    using V = typename R::V;
    using Rows = typename K::Rows;

    static void run(const zidizaz::YcPixel* source, std::int32_t width, std::int32_t height, std::int32_t stride,
                    zidizaz::YcPixel* recon, std::int32_t reconStride, std::int32_t firstRow, std::int32_t endRow) {
        for (std::int32_t row = firstRow; row < endRow; ++row) {
            const std::int32_t y = row * 16;
            for (std::int32_t x = 0; x < width; x += 16) {
                if (x + 32 < width) prefetchAhead(source, recon, x + 32, y, width, height, stride, reconStride);
                V pairs[3][8];
                const zidizaz::YcPixel* corner = source + y * stride + x;
                if (width - x >= 16 && height - y >= 16) {
                    for (int py = 0; py < 16; ++py) pairs[py / 8][py % 8] = Rows::lumaRow(corner + py * stride);
                    for (int r = 0; r < 8; ++r)
                        pairs[2][r] = Rows::chromaRow(corner + 2 * r * stride, corner + (2 * r + 1) * stride);
                } else {
                    gatherPartial(width - x, height - y, pairs, [&](std::int32_t px, std::int32_t py) {
                        return corner[py * stride + px];
                    });
                }
                for (auto& pair : pairs) roundTrip(pair);
                zidizaz::YcPixel* target = recon + y * reconStride + x;
                for (int py = 0; py < 16; ++py) Rows::storeRow(target + py * reconStride, pairs[py / 8][py % 8], pairs[2][py / 2]);
            }
        }
    }

    // The planar path's band in band tiles, as CodecPassVectors::runTiles.
    static void runTiles(const zidizaz::BandTiles& band, std::int32_t width, std::int32_t rows,
                         const zidizaz::HalfChroma* reconChroma) {
        using Steps = TileSteps<16>;
        for (std::int32_t y = 0; y < rows; y += 16) {
            for (std::int32_t x = 0; x < width; x += 16) {
                V pairs[3][8];
                Steps::template load<Rows>(band, x, y, width, rows, pairs, [](auto... arguments) {
                    gatherPartial(arguments...);
                });
                for (auto& pair : pairs) roundTrip(pair);
                // The luma into the tile (and the aprons beside), the chroma
                // at half resolution.
                Steps::storeLuma(band, x, y, [&](std::int16_t* row, int py) {
                    Rows::storeLumaPlaneRow(row, pairs[py / 8][py % 8]);
                });
                if (reconChroma == nullptr) continue;
                for (int r = 0; r < 8; ++r) {
                    const std::ptrdiff_t at = (y / 2 + r) * reconChroma->stride + x / 2;
                    Rows::storeChromaHalfRows(reconChroma->cb + at, reconChroma->cr + at, pairs[2][r]);
                }
            }
        }
    }

    // The steps of the round trip on their own, on `count` blocks of 64
    // values in memory, two at a time (an odd last one beside a block of
    // zeros): this level's CodecBlockSteps (low_band/codec_pass.h).
    static void forwardDctBlocks(std::int32_t* blocks, std::int32_t count) { forEachPair<Dct::forward>(blocks, count); }
    static void quantizeRoundTripBlocks(std::int32_t* blocks, std::int32_t count) {
        forEachPair<QuantizerVectors<R>::roundTrip>(blocks, count);
    }
    static void inverseDctBlocks(std::int32_t* blocks, std::int32_t count) { forEachPair<Dct::inverse>(blocks, count); }

private:
    using Dct = DctVectors<R>;

    // An edge macroblock: only the pixels inside the frame feed values, the
    // rest of every block stays zero (as the reference gather leaves it);
    // pixel(px, py) gives the pixel of the macroblock's column px, row py.
    template <class Pixel>
    static void gatherPartial(std::int32_t remainingWidth, std::int32_t remainingHeight, V pairs[3][8],
                              const Pixel& pixel) {
        alignas(64) std::int32_t values[6][64] = {};
        const std::int32_t cw = remainingWidth < 16 ? remainingWidth : 16;
        const std::int32_t ch = remainingHeight < 16 ? remainingHeight : 16;
        for (std::int32_t py = 0; py < ch; ++py)
            for (std::int32_t px = 0; px < cw; ++px)
                values[py / 8 * 2 + px / 8][py % 8 * 8 + px % 8] = std::int32_t{pixel(px, py).y} >> 4;
        const std::int32_t chromaColumns = cw / 2 < 8 ? cw / 2 : 8;
        const std::int32_t chromaRows = ch / 2 < 8 ? ch / 2 : 8;
        for (std::int32_t r = 0; r < chromaRows; ++r)
            for (std::int32_t c = 0; c < chromaColumns; ++c) {
                const zidizaz::YcPixel upper = pixel(2 * c, 2 * r), lower = pixel(2 * c, 2 * r + 1);
                values[4][8 * r + c] = (std::int32_t{upper.cb} + std::int32_t{lower.cb}) >> 5;
                values[5][8 * r + c] = (std::int32_t{upper.cr} + std::int32_t{lower.cr}) >> 5;
            }
        for (int p = 0; p < 3; ++p)
            for (int r = 0; r < 8; ++r) pairs[p][r] = pairRow(values[2 * p] + 8 * r, values[2 * p + 1] + 8 * r);
    }

    // Eight values of each block of a pair as one row.
    static V pairRow(const std::int32_t* first, const std::int32_t* second) {
        alignas(64) std::int32_t row[16];
        std::memcpy(row, first, 8 * sizeof *row);
        std::memcpy(row + 8, second, 8 * sizeof *row);
        return R::load(row);
    }

    // Sixteen rows far apart are more streams than the hardware follows:
    // those of the macroblock at column x are fetched ahead.
    static void prefetchAhead(const zidizaz::YcPixel* source, const zidizaz::YcPixel* recon, std::int32_t x,
                              std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t stride,
                              std::int32_t reconStride) {
        const std::int32_t rows = height - y < 16 ? height - y : 16;
        const std::int32_t last = (width - x < 16 ? width - x : 16) * 6 - 1;
        for (std::int32_t py = 0; py < rows; ++py) {
            const char* ahead = reinterpret_cast<const char*>(source + (y + py) * stride + x);
            R::prefetch(ahead);
            R::prefetch(ahead + last);
            R::prefetch(reinterpret_cast<const char*>(recon + (y + py) * reconStride + x));
            R::prefetch(reinterpret_cast<const char*>(recon + (y + py) * reconStride + x) + 95);
        }
    }

    static void roundTrip(V r[8]) {
        Dct::forward(r);
        QuantizerVectors<R>::roundTrip(r);
        Dct::inverse(r);
    }

    template <void (*kStep)(V*)>
    static void forEachPair(std::int32_t* blocks, std::int32_t count) {
        for (std::int32_t b = 0; b < count; b += 2) {
            std::int32_t* first = blocks + 64 * b;
            alignas(64) std::int32_t second[64] = {};
            const bool alone = b + 1 == count;
            if (!alone) std::memcpy(second, first + 64, sizeof second);
            V r[8];
            for (int v = 0; v < 8; ++v) r[v] = pairRow(first + 8 * v, second + 8 * v);
            kStep(r);
            for (int v = 0; v < 8; ++v) {
                alignas(64) std::int32_t row[16];
                R::store(row, r[v]);
                std::memcpy(first + 8 * v, row, 8 * sizeof *row);
                if (!alone) std::memcpy(first + 64 + 8 * v, row + 8, 8 * sizeof *row);
            }
        }
    }
};

}  // namespace
