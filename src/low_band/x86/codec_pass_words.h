// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The fast codec pass with 16-bit operands: the twin of
// runCodecRowsReference (low_band/codec_pass.cpp) with the same row of several
// blocks in one vector of 16-bit lanes, written over a kernel description K
// like codec_pass_vectors.h and compiled per instruction set:
//   K::Words  16-bit lanes, a row of kBlocks blocks (common/x86/simd_avx2.h
//             Avx2BlockWords, two; simd_avx512.h Avx512BlockWords, four)
//   K::Rows   pixel rows to block rows and back, kColumns pixels a step
//             (macroblock_words_avx2.h: one macroblock; _avx512.h: two)
//   K::Wide   32-bit lanes, one block's row (Avx2Row), for the blocks that
//             leave the 16-bit form
// A step of kColumns pixel columns is three vectors of blocks: the upper
// luma blocks, the lower ones, and the chroma (all Cb, then all Cr). The
// DCT pair (dct_words.h) and the quantiser (quantizer_words.h) work on all
// blocks of a vector at once; where their operands could leave 16 bits
// (samples far outside the nominal ranges, bright blocks with strong
// detail) the vector's blocks take the 32-bit kernels of the other levels
// (dct_vectors.h, quantizer_vectors.h) one by one, which give the same bits.

#include <cstdint>
#include <cstring>

#include "low_band/codec_pass.h"
#include "low_band/x86/codec_tile_steps.h"
#include "low_band/x86/dct_vectors.h"
#include "low_band/x86/dct_words.h"
#include "low_band/x86/quantizer_vectors.h"
#include "low_band/x86/quantizer_words.h"
#include "common/band_tiles.h"
#include "common/simd_inline.h"
#include "common/yc_pixel.h"

namespace {

template <class K>
class CodecPassWords {
public:
    using W = typename K::Words;
    using V = typename W::V;
    using Rows = typename K::Rows;
    static constexpr int kBlocks = W::kBlocks;
    static constexpr int kColumns = Rows::kColumns;
    static_assert(kColumns == 8 * kBlocks, "a step's luma row is the row of its upper or lower blocks");
    static constexpr int kMacroblocks = kColumns / 16;

    static void run(const zidizaz::YcPixel* source, std::int32_t width, std::int32_t height, std::int32_t stride,
                    zidizaz::YcPixel* recon, std::int32_t reconStride, std::int32_t firstRow, std::int32_t endRow) {
        for (std::int32_t row = firstRow; row < endRow; ++row) {
            const std::int32_t y = row * 16;
            for (std::int32_t x = 0; x < width; x += kColumns) {
                if (x + 2 * kColumns < width)
                    prefetchAhead(source, recon, x + 2 * kColumns, y, width, height, stride, reconStride);
                V groups[3][8];
                const zidizaz::YcPixel* corner = source + y * stride + x;
                if (width - x >= kColumns && height - y >= 16) {
                    for (int py = 0; py < 16; ++py) groups[py / 8][py % 8] = Rows::lumaRow(corner + py * stride);
                    for (int r = 0; r < 8; ++r)
                        groups[2][r] = Rows::chromaRow(corner + 2 * r * stride, corner + (2 * r + 1) * stride);
                } else {
                    gatherPartial(width - x, height - y, groups, [&](std::int32_t px, std::int32_t py) {
                        return corner[py * stride + px];
                    });
                }
                for (auto& group : groups) roundTrip(group);
                // Whole macroblocks, those that start inside the frame.
                const int macroblocks = macroblocksFrom(x, width);
                zidizaz::YcPixel* target = recon + y * reconStride + x;
                for (int py = 0; py < 16; ++py) {
                    zidizaz::YcPixel* at = target + py * reconStride;
                    if (macroblocks == kMacroblocks) {
                        Rows::storeRow(at, groups[py / 8][py % 8], groups[2][py / 2]);
                    } else {
                        zidizaz::YcPixel pixels[kColumns];
                        Rows::storeRow(pixels, groups[py / 8][py % 8], groups[2][py / 2]);
                        std::memcpy(at, pixels, 16 * macroblocks * sizeof *at);
                    }
                }
            }
        }
    }

    // The planar path's band in band tiles, as CodecPassVectors::runTiles.
    static void runTiles(const zidizaz::BandTiles& band, std::int32_t width, std::int32_t rows,
                         const zidizaz::HalfChroma* reconChroma) {
        using Steps = TileSteps<kColumns>;
        for (std::int32_t y = 0; y < rows; y += 16) {
            for (std::int32_t x = 0; x < width; x += kColumns) {
                V groups[3][8];
                Steps::template load<Rows>(band, x, y, width, rows, groups, [](auto... arguments) {
                    gatherPartial(arguments...);
                });
                for (auto& group : groups) roundTrip(group);
                const int macroblocks = macroblocksFrom(x, width);
                // The luma into the tile (and the aprons beside), the chroma
                // at half resolution.
                Steps::storeLuma(band, x, y, [&](std::int16_t* row, int py) {
                    storeLuma(row, groups[py / 8][py % 8], macroblocks);
                });
                if (reconChroma == nullptr) continue;
                for (int r = 0; r < 8; ++r) {
                    const std::ptrdiff_t at = (y / 2 + r) * reconChroma->stride + x / 2;
                    storeChroma(reconChroma->cb + at, reconChroma->cr + at, groups[2][r], macroblocks);
                }
            }
        }
    }

    // The steps of the round trip on their own, on `count` blocks of 64
    // values in memory, kBlocks at a time (the last ones beside blocks of
    // zeros): this level's CodecBlockSteps (low_band/codec_pass.h). Blocks of
    // values beyond what the step takes in 16 bits go to the 32-bit form.
    static void forwardDctBlocks(std::int32_t* blocks, std::int32_t count) {
        forEachGroup(
            blocks, count, -2048, 2047, [](V r[8]) {
                if (!Dct::forward(r)) wide(r, WideDct::forward);
            },
            WideDct::forward);
    }
    static void quantizeRoundTripBlocks(std::int32_t* blocks, std::int32_t count) {
        forEachGroup(
            blocks, count, -Quantizer::kLargest, Quantizer::kLargest, [](V r[8]) { Quantizer::roundTrip(r); },
            QuantizerVectors<Wide>::roundTrip);
    }
    static void inverseDctBlocks(std::int32_t* blocks, std::int32_t count) {
        forEachGroup(
            blocks, count, -2048, 2047, [](V r[8]) {
                if (!Dct::inverse(r)) wide(r, WideDct::inverse);
            },
            WideDct::inverse);
    }

private:
    using Dct = DctWords<W>;
    using Quantizer = QuantizerWords<W>;
    using Wide = typename K::Wide;
    using WideV = typename Wide::V;
    using WideDct = DctVectors<Wide>;

    // Of the macroblocks of the step at column x, how many start inside the frame.
    static int macroblocksFrom(std::int32_t x, std::int32_t width) {
        const std::int32_t columns = width - x;
        return columns >= kColumns ? kMacroblocks : static_cast<int>((columns + 15) / 16);
    }

    // Samples in, samples out.
    ZIDIZAZ_SIMD_INLINE static void roundTrip(V r[8]) {
        if (!Dct::forward(r)) {
            wide(r, wideRoundTrip);
            return;
        }
        Quantizer::roundTrip(r);
        if (!Dct::inverse(r)) wide(r, WideDct::inverse);
    }

    static void wideRoundTrip(WideV r[8]) {
        WideDct::forward(r);
        QuantizerVectors<Wide>::roundTrip(r);
        WideDct::inverse(r);
    }

    // `step` on each block of the vector in 32-bit lanes, one at a time
    // (the values fit 16 bits before and after).
    template <class Step>
    static void wide(V r[8], const Step& step) {
        alignas(64) std::int16_t words[8][kColumns];
        for (int v = 0; v < 8; ++v) W::store(words[v], r[v]);
        for (int b = 0; b < kBlocks; ++b) {
            alignas(64) std::int32_t values[8][8];
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) values[v][u] = words[v][8 * b + u];
            WideV rows[8];
            for (int v = 0; v < 8; ++v) rows[v] = Wide::load(values[v]);
            step(rows);
            for (int v = 0; v < 8; ++v) Wide::store(values[v], rows[v]);
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) words[v][8 * b + u] = static_cast<std::int16_t>(values[v][u]);
        }
        for (int v = 0; v < 8; ++v) r[v] = W::load(words[v]);
    }

    // An edge step: only the pixels inside the frame feed values, the rest
    // of every block stays zero (as the reference gather leaves it);
    // pixel(px, py) gives the pixel of the step's column px, row py.
    template <class Pixel>
    static void gatherPartial(std::int32_t remainingWidth, std::int32_t remainingHeight, V groups[3][8],
                              const Pixel& pixel) {
        alignas(64) std::int16_t words[3][8][kColumns] = {};
        const std::int32_t columns = remainingWidth < kColumns ? remainingWidth : kColumns;
        const std::int32_t ch = remainingHeight < 16 ? remainingHeight : 16;
        for (std::int32_t py = 0; py < ch; ++py)
            for (std::int32_t px = 0; px < columns; ++px)
                words[py / 8][py % 8][px] = static_cast<std::int16_t>(std::int32_t{pixel(px, py).y} >> 4);
        const std::int32_t chromaRows = ch / 2 < 8 ? ch / 2 : 8;
        for (int m = 0; m < kMacroblocks; ++m) {
            const std::int32_t cw = columns - 16 * m;
            const std::int32_t chromaColumns = cw / 2 < 8 ? cw / 2 : 8;
            for (std::int32_t r = 0; r < chromaRows; ++r)
                for (std::int32_t c = 0; c < chromaColumns; ++c) {
                    const zidizaz::YcPixel upper = pixel(16 * m + 2 * c, 2 * r), lower = pixel(16 * m + 2 * c, 2 * r + 1);
                    words[2][r][8 * m + c] =
                        static_cast<std::int16_t>((std::int32_t{upper.cb} + std::int32_t{lower.cb}) >> 5);
                    words[2][r][kColumns / 2 + 8 * m + c] =
                        static_cast<std::int16_t>((std::int32_t{upper.cr} + std::int32_t{lower.cr}) >> 5);
                }
        }
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 8; ++r) groups[g][r] = W::load(words[g][r]);
    }

    // The reconstruction of the step's first `macroblocks` macroblocks into
    // a tile's luma row and the half-resolution chroma rows.
    static void storeLuma(std::int16_t* row, V luma, int macroblocks) {
        if (macroblocks == kMacroblocks) {
            Rows::storeLumaPlaneRow(row, luma);
            return;
        }
        std::int16_t values[kColumns];
        Rows::storeLumaPlaneRow(values, luma);
        std::memcpy(row, values, 16 * macroblocks * sizeof *row);
    }
    static void storeChroma(std::int16_t* cb, std::int16_t* cr, V chroma, int macroblocks) {
        if (macroblocks == kMacroblocks) {
            Rows::storeChromaHalfRows(cb, cr, chroma);
            return;
        }
        std::int16_t cbValues[kColumns / 2], crValues[kColumns / 2];
        Rows::storeChromaHalfRows(cbValues, crValues, chroma);
        std::memcpy(cb, cbValues, 8 * macroblocks * sizeof *cb);
        std::memcpy(cr, crValues, 8 * macroblocks * sizeof *cr);
    }

    // Sixteen rows far apart are more streams than the hardware follows:
    // those of the step at column x are fetched ahead.
    static void prefetchAhead(const zidizaz::YcPixel* source, const zidizaz::YcPixel* recon, std::int32_t x,
                              std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t stride,
                              std::int32_t reconStride) {
        const std::int32_t rows = height - y < 16 ? height - y : 16;
        const std::int32_t bytes = (width - x < kColumns ? width - x : kColumns) * 6;
        for (std::int32_t py = 0; py < rows; ++py) {
            const char* ahead = reinterpret_cast<const char*>(source + (y + py) * stride + x);
            const char* target = reinterpret_cast<const char*>(recon + (y + py) * reconStride + x);
            for (std::int32_t at = 0; at < bytes; at += 64) {
                W::prefetch(ahead + at);
                W::prefetch(target + at);
            }
            W::prefetch(ahead + bytes - 1);
            W::prefetch(target + kColumns * 6 - 1);
        }
    }

    // The block steps: groups of kBlocks blocks as 16-bit rows through
    // `words` when all their values lie within [low, high], the blocks of
    // the other groups one by one through `wideStep`.
    template <class Words>
    static void forEachGroup(std::int32_t* blocks, std::int32_t count, std::int32_t low, std::int32_t high,
                             const Words& words, void (*wideStep)(WideV*)) {
        for (std::int32_t first = 0; first < count; first += kBlocks) {
            const int inGroup = count - first < kBlocks ? static_cast<int>(count - first) : kBlocks;
            std::int32_t* group = blocks + 64 * first;
            bool fits = true;
            for (int i = 0; i < 64 * inGroup; ++i) fits = fits && group[i] >= low && group[i] <= high;
            if (!fits) {
                for (int b = 0; b < inGroup; ++b) {
                    WideV rows[8];
                    for (int v = 0; v < 8; ++v) rows[v] = Wide::load(group + 64 * b + 8 * v);
                    wideStep(rows);
                    for (int v = 0; v < 8; ++v) Wide::store(group + 64 * b + 8 * v, rows[v]);
                }
                continue;
            }
            alignas(64) std::int16_t values[8][kColumns] = {};
            for (int b = 0; b < inGroup; ++b)
                for (int k = 0; k < 64; ++k) values[k / 8][8 * b + k % 8] = static_cast<std::int16_t>(group[64 * b + k]);
            V r[8];
            for (int v = 0; v < 8; ++v) r[v] = W::load(values[v]);
            words(r);
            for (int v = 0; v < 8; ++v) W::store(values[v], r[v]);
            for (int b = 0; b < inGroup; ++b)
                for (int k = 0; k < 64; ++k) group[64 * b + k] = values[k / 8][8 * b + k % 8];
        }
    }
};

}  // namespace
