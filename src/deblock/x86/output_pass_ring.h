// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The ring of rows the fused output pass works in (deblock/x86/output_pass_tiles.h
// sweeps the frame with it). The frame is taken in tiles of kTile columns;
// for one tile, the rows y-7 .. y+7 that the smoother reads around row y are
// kept as 16-bit planes (source y, cb, cr and reconstruction y) on the stack,
// converted once from the interleaved pixels as the tile goes down. Nothing
// is allocated.

#include <cstdint>

#include "common/band_tiles.h"
#include "common/simd_inline.h"
#include "common/yc_pixel.h"
#include "deblock/output_pass.h"

namespace {

// Where a pixel lies in the ring: every pixel a run can reach lies at a fixed
// offset from one pointer, so the smoother's loads take constant offsets.
// The layout of the planar path's band tiles (common/band_tiles.h), so that
// the smoother reads both alike: the four planes the smoother reads, one
// after the other for each row, plane p of row y + d, column x + e at
// base + d * kRowStride + p * kRowLength + e.
struct RingLayout : zidizaz::BandTileLayout {
    static constexpr int kRingRows = 16;
    static constexpr int kMaxRun = 7;

    // The vector at a compile-time offset from base, in one plane.
    template <class S, int kOffset>
    ZIDIZAZ_SIMD_INLINE static typename S::I at(const std::int16_t* base, Plane plane) {
        return S::load(base + kOffset + plane * kRowLength);
    }
};

inline std::int32_t minOf(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
inline std::int32_t maxOf(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

// Rows are kept twice (slots r and r + 16) so that the 15 rows y-7 .. y+7
// always lie in consecutive slots. The reconstruction's chroma serves the
// residual alone, which is taken straight from the interleaved pixels.
struct alignas(64) Ring : RingLayout {
    std::int16_t rows[2 * kRingRows][kRowStride];
    // The spread of the source luma of each row's converted columns, for the
    // choice of the run test's width (smoother_run_lengths.h).
    std::int32_t minLuma[kRingRows];
    std::int32_t maxLuma[kRingRows];
};

// Filling the ring from the frame, one row of one tile at a time.
template <class S>
class RingRows : public RingLayout {
public:
    using I = typename S::I;
    static constexpr int N = S::kLanes16;

    static void convertRow(Ring& ring, const zidizaz::OutputPassJob& job, std::int32_t row, std::int32_t x0) {
        const int slot = row & (kRingRows - 1);
        const std::int32_t width = job.shape.width;
        const std::int32_t first = maxOf(0, x0 - kApron);
        const std::int32_t end = minOf(width, x0 + kTile + kApron);
        const std::int32_t offset = kApron - x0;  // ring column of frame column x
        std::int16_t* planes = ring.rows[slot];
        // Columns beyond the frame's edges: runs never take them, zeros keep
        // the loads of edge lanes on defined values.
        if (first + offset > 0 || end + offset < kRowLength) {
            for (int p = 0; p < kPlanes; ++p) {
                for (std::int32_t j = 0; j < first + offset; ++j) planes[p * kRowLength + j] = 0;
                for (std::int32_t j = end + offset; j < kRowLength; ++j) planes[p * kRowLength + j] = 0;
            }
        }
        const std::int32_t count = end - first;
        const std::int32_t at = first + offset;
        const zidizaz::YcPixel* sourceRow = job.source + row * job.shape.stride + first;
        const zidizaz::YcPixel* reconRow = job.recon + row * job.reconStride + first;
        convertPixels(sourceRow, count, planes + kSourceY * kRowLength + at, planes + kSourceCb * kRowLength + at,
                      planes + kSourceCr * kRowLength + at);
        convertLuma(reconRow, count, planes + kReconY * kRowLength + at);
        copyRow(planes, ring.rows[slot + kRingRows]);

        // Spread of the source luma over the converted columns.
        const std::int16_t* luma = planes + kSourceY * kRowLength + at;
        std::int32_t low = luma[0], high = luma[0];
        if (count >= N) {
            I vmin = S::load(luma), vmax = vmin;
            for (std::int32_t i = 0; i < count; i += N) {
                const I v = S::load(luma + minOf(i, count - N));
                vmin = S::min16(vmin, v);
                vmax = S::max16(vmax, v);
            }
            alignas(64) std::int16_t lows[N], highs[N];
            S::store(lows, vmin);
            S::store(highs, vmax);
            for (int i = 0; i < N; ++i) {
                low = minOf(low, lows[i]);
                high = maxOf(high, highs[i]);
            }
        } else {
            for (std::int32_t i = 0; i < count; ++i) {
                low = minOf(low, luma[i]);
                high = maxOf(high, luma[i]);
            }
        }
        ring.minLuma[slot] = low;
        ring.maxLuma[slot] = high;
    }

    static constexpr int kPrefetchRows = 4;

    // A tile reads short pieces of rows far apart, which the hardware does
    // not fetch ahead by itself: the source and reconstruction of a row the
    // ring will take.
    static void prefetchRow(const zidizaz::OutputPassJob& job, std::int32_t row, std::int32_t x0) {
        const std::int32_t first = maxOf(0, x0 - kApron);
        const std::int32_t end = minOf(job.shape.width, x0 + kTile + kApron);
        const char* source = reinterpret_cast<const char*>(job.source + row * job.shape.stride + first);
        const char* recon = reinterpret_cast<const char*>(job.recon + row * job.reconStride + first);
        const std::int32_t bytes = (end - first) * static_cast<std::int32_t>(sizeof(zidizaz::YcPixel));
        prefetchBytes(source, bytes);
        prefetchBytes(recon, bytes);
    }

    // The rows the output pass writes, fetched ahead as well: stores that miss
    // fill the store buffer and stall the smoother.
    static void prefetchOutputRow(const zidizaz::OutputPassJob& job, std::int32_t row, std::int32_t x0) {
        const std::int32_t end = minOf(job.shape.width, x0 + kTile);
        const std::int32_t bytes = (end - x0) * static_cast<std::int32_t>(sizeof(zidizaz::YcPixel));
        prefetchBytes(reinterpret_cast<const char*>(job.destinationRow(row) + x0), bytes);
        if (job.residual != nullptr)
            prefetchBytes(reinterpret_cast<const char*>(job.residual + row * job.residualStride + x0), bytes);
    }

private:
    static void convertPixels(const zidizaz::YcPixel* pixels, std::int32_t count, std::int16_t* y,
                              std::int16_t* cb, std::int16_t* cr) {
        std::int32_t i = 0;
        for (; i + N <= count; i += N) {
            I vy, vcb, vcr;
            S::loadPixels(pixels + i, vy, vcb, vcr);
            S::store(y + i, vy);
            S::store(cb + i, vcb);
            S::store(cr + i, vcr);
        }
        for (; i < count; ++i) {
            y[i] = pixels[i].y;
            cb[i] = pixels[i].cb;
            cr[i] = pixels[i].cr;
        }
    }

    static void convertLuma(const zidizaz::YcPixel* pixels, std::int32_t count, std::int16_t* y) {
        std::int32_t i = 0;
        for (; i + N <= count; i += N) S::store(y + i, S::loadLuma(pixels + i));
        for (; i < count; ++i) y[i] = pixels[i].y;
    }

    static void copyRow(const std::int16_t* from, std::int16_t* to) {
        for (int j = 0; j < kRowStride; j += N) S::store(to + j, S::load(from + j));
    }

    // Every cache line of [bytes, bytes + count), touching no address outside.
    static void prefetchBytes(const char* bytes, std::int32_t count) {
        if (count <= 0) return;
        for (std::int32_t b = 0; b < count; b += 64) S::prefetch(bytes + b);
        S::prefetch(bytes + count - 1);
    }
};

}  // namespace
