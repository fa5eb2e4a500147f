// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The output of one row of one tile, a vector of pixels at a time: the fast
// twin of selectOutput (deblock/output_selection.cpp), with the residual
// (residual_vectors.h) taken on the way. Per vector: the high-band view, or
// the threshold test, and where any lane is to be smoothed the smoother for
// all of them (smoother_vectors.h), blended with the source pixels.

#include <cstdint>

#include "common/settings.h"
#include "common/simd_inline.h"
#include "common/wrapping_arithmetic.h"
#include "common/yc_pixel.h"
#include "deblock/output_pass.h"
#include "deblock/output_selection.h"
#include "deblock/x86/output_pass_ring.h"
#include "deblock/x86/residual_vectors.h"
#include "deblock/x86/smoother_run_lengths.h"
#include "deblock/x86/smoother_vectors.h"

namespace {

// Where one row of a tile comes from and goes to, for the interleaved frames
// of the YcPixel path: the residual is taken (and kept where asked) from the
// interleaved pixels, the output goes back into them, and a vector with no
// pixel to smooth is copied from the source pixels.
template <class S>
struct InterleavedRowIo {
    using I = typename S::I;
    static constexpr int N = S::kLanes16;
    const zidizaz::YcPixel* sourceRow;
    const zidizaz::YcPixel* reconRow;
    zidizaz::YcPixel* destinationRow;
    zidizaz::YcPixel* residualRow;  // nullptr: nobody keeps the residual
    std::int32_t width;

    InterleavedRowIo(const zidizaz::OutputPassJob& job, std::int32_t y)
        : sourceRow(job.source + y * job.shape.stride),
          reconRow(job.recon + y * job.reconStride),
          destinationRow(job.destinationRow(y)),
          residualRow(job.residual != nullptr ? job.residual + y * job.residualStride : nullptr),
          width(job.shape.width) {}

    // `lanes` (1..N) pixels from column x.
    ZIDIZAZ_SIMD_INLINE void takeResidual(std::int32_t x, std::int32_t lanes) const {
        if (residualRow == nullptr) return;
        if (lanes == N) {
            ResidualVectors<S>::subtractVector(sourceRow + x, reconRow + x, residualRow + x);
        } else {
            for (std::int32_t i = 0; i < lanes; ++i)
                residualRow[x + i] = ResidualVectors<S>::subtractPixel(sourceRow[x + i], reconRow[x + i]);
        }
    }
    ZIDIZAZ_SIMD_INLINE void store(std::int32_t x, std::int32_t lanes, I y, I cb, I cr) const {
        zidizaz::YcPixel* pixels = destinationRow + x;
        if (lanes == N) {
            S::storePixels(pixels, y, cb, cr, x + lanes < width);
            return;
        }
        alignas(64) std::int16_t ys[N], cbs[N], crs[N];
        S::store(ys, y);
        S::store(cbs, cb);
        S::store(crs, cr);
        for (std::int32_t i = 0; i < lanes; ++i) pixels[i] = zidizaz::YcPixel{ys[i], cbs[i], crs[i]};
    }
    ZIDIZAZ_SIMD_INLINE void copySource(std::int32_t x, std::int32_t lanes, const std::int16_t*, int) const {
        if (lanes == N) {
            S::copyPixels(sourceRow + x, destinationRow + x);
        } else {
            for (std::int32_t i = 0; i < lanes; ++i) destinationRow[x + i] = sourceRow[x + i];
        }
    }
};

// The same for the band tiles of the planar path (common/band_tiles.h): no
// residual, the output into 16-bit planes whose rows hold whole tiles, so
// that every store is a whole vector, and the source copied from the tile.
template <class S>
struct PlanarRowIo : RingLayout {
    using I = typename S::I;
    zidizaz::PixelPlanes row;  // the output row, column 0

    ZIDIZAZ_SIMD_INLINE void takeResidual(std::int32_t, std::int32_t) const {}
    ZIDIZAZ_SIMD_INLINE void store(std::int32_t x, std::int32_t, I y, I cb, I cr) const {
        S::store(row.y + x, y);
        S::store(row.cb + x, cb);
        S::store(row.cr + x, cr);
    }
    ZIDIZAZ_SIMD_INLINE void copySource(std::int32_t x, std::int32_t lanes, const std::int16_t* centreRow,
                                        int column) const {
        store(x, lanes, S::load(centreRow + kSourceY * kRowLength + column),
              S::load(centreRow + kSourceCb * kRowLength + column),
              S::load(centreRow + kSourceCr * kRowLength + column));
    }
};

template <class K>
class OutputSelectionVectors : public RingLayout {
public:
    using S = typename K::Vectors;
    using I = typename S::I;
    static constexpr int N = S::kLanes16;

    // Row y of the tile at column x0: `centreRow` is the row in the ring
    // layout (column 0 of the tile at index kApron), `windowTop` the row
    // seven rows above it, which may lie in the doubled part of a ring;
    // `row` says how far the window reaches and which run test is exact.
    template <class Io>
    ZIDIZAZ_SIMD_INLINE static void runRow(const std::int16_t* centreRow, const std::int16_t* windowTop, const Io& io,
                                           std::int32_t x0, std::int32_t width, std::int32_t threshold,
                                           const RowContext& row) {
        const std::int32_t count = minOf(kTile, width - x0);
        // The high-band view and thresholds of 0 or less smooth nothing:
        // those frames take the plain rows throughout.
        const I zero = S::zero();
        for (std::int32_t o = 0; o < count; o += N) {
            const std::int32_t x = x0 + o;
            const int column = kApron + o;
            const std::int32_t lanes = minOf(N, count - o);
            io.takeResidual(x, lanes);
            const I sourceY = S::load(centreRow + kSourceY * kRowLength + column);
            const I reconY = S::load(centreRow + kReconY * kRowLength + column);
            const I residualY = S::sub16(sourceY, reconY);
            I smooth;
            if (threshold > 32768) {
                smooth = S::set16(-1);
            } else {
                // |rY| as unsigned 16 bits (-32768 gives 32768) below the threshold.
                const I sign = S::srai16(residualY, 15);
                const I magnitude = S::sub16(S::xor_(residualY, sign), sign);
                smooth = S::cmpeq16(S::subsU16(magnitude, S::set16(static_cast<std::int16_t>(threshold - 1))), zero);
            }
            if (!S::any(smooth)) {
                io.copySource(x, lanes, centreRow, column);
                continue;
            }
            const I sourceCb = S::load(centreRow + kSourceCb * kRowLength + column);
            const I sourceCr = S::load(centreRow + kSourceCr * kRowLength + column);
            const std::int16_t* base = windowTop + column;
            const bool edge = x < kMaxRun || x + N - 1 + kMaxRun >= width;
            I y16, cb16, cr16;
            if (row.narrow) {
                if (edge)
                    Smoother::template smoothVector<NarrowRunTest<S>, true>(base, row, sourceY, reconY, sourceCb,
                                                                            sourceCr, residualY, x, width, y16, cb16,
                                                                            cr16);
                else
                    Smoother::template smoothVector<NarrowRunTest<S>, false>(base, row, sourceY, reconY, sourceCb,
                                                                             sourceCr, residualY, x, width, y16, cb16,
                                                                             cr16);
            } else {
                if (edge)
                    Smoother::template smoothVector<WideRunTest<S>, true>(base, row, sourceY, reconY, sourceCb,
                                                                          sourceCr, residualY, x, width, y16, cb16,
                                                                          cr16);
                else
                    Smoother::template smoothVector<WideRunTest<S>, false>(base, row, sourceY, reconY, sourceCb,
                                                                           sourceCr, residualY, x, width, y16, cb16,
                                                                           cr16);
            }
            io.store(x, lanes, S::blend(smooth, y16, sourceY), S::blend(smooth, cb16, sourceCb),
                     S::blend(smooth, cr16, sourceCr));
        }
    }

    // The ring's row y of the interleaved path (output_pass_ring.h).
    static void runRingRow(const Ring& ring, const zidizaz::OutputPassJob& job, std::int32_t y, std::int32_t x0,
                           const RowContext& rowTemplate) {
        const std::int32_t height = job.shape.height;
        RowContext row = rowTemplate;
        row.upSteps = static_cast<int>(minOf(row.reach, y));
        row.downSteps = static_cast<int>(minOf(row.reach, height - 1 - y));
        row.narrow = true;
        if (row.reach > 0) {
            std::int32_t low = ring.minLuma[y & (kRingRows - 1)], high = ring.maxLuma[y & (kRingRows - 1)];
            for (std::int32_t r = y - row.upSteps; r <= y + row.downSteps; ++r) {
                low = minOf(low, ring.minLuma[r & (kRingRows - 1)]);
                high = maxOf(high, ring.maxLuma[r & (kRingRows - 1)]);
            }
            row.narrow = narrowTestHolds(high - low, row.strength);
        }
        // Row y - 7 of the window, in the doubled ring.
        runRow(ring.rows[y & (kRingRows - 1)], ring.rows[(y - kMaxRun) & (kRingRows - 1)],
               InterleavedRowIo<S>(job, y), x0, job.shape.width, job.settings.threshold, row);
    }

    // The 16-bit run test is exact where the source luma a row's runs can
    // reach spreads over no more than `spread` and the strength is at most
    // `strength` (smoother_run_lengths.h).
    static bool narrowTestHolds(std::int32_t spread, std::int32_t strength) {
        return 7 * static_cast<std::int64_t>(spread) + 14 * static_cast<std::int64_t>(maxOf(strength, 0)) <= 65520;
    }

    // A row with no pixel to smooth: the residual, then the high-band view
    // or the source pixels unchanged.
    static void runPlainRow(const zidizaz::OutputPassJob& job, std::int32_t y) {
        const std::int32_t width = job.shape.width;
        const bool showHighBand = job.settings.showHighBand == 1;
        const zidizaz::YcPixel* source = job.source + y * job.shape.stride;
        const zidizaz::YcPixel* recon = job.recon + y * job.reconStride;
        zidizaz::YcPixel* destination = job.destinationRow(y);
        alignas(64) zidizaz::YcPixel scratch[N];
        const bool keepResidual = job.residual != nullptr;
        zidizaz::YcPixel* residualRow = keepResidual ? job.residual + y * job.residualStride : nullptr;
        std::int32_t x = 0;
        for (; x + N <= width; x += N) {
            zidizaz::YcPixel* residual = keepResidual ? residualRow + x : scratch;
            if (keepResidual || showHighBand) Residual::subtractVector(source + x, recon + x, residual);
            if (showHighBand)
                highBandVector(residual, destination + x);
            else
                S::copyPixels(source + x, destination + x);
        }
        for (; x < width; ++x) {
            const zidizaz::YcPixel r = Residual::subtractPixel(source[x], recon[x]);
            if (keepResidual) residualRow[x] = r;
            destination[x] = showHighBand ? highBandPixel(r) : source[x];
        }
    }

    // Row y of a tile of the planar path with nothing to smooth: the
    // high-band view, from the tile and the reconstruction's half-resolution
    // chroma (columns from x0 / 2), or the source copied.
    ZIDIZAZ_SIMD_INLINE static void runPlainTileRow(const std::int16_t* centreRow, const std::int16_t* reconCb,
                                                    const std::int16_t* reconCr, const PlanarRowIo<S>& io,
                                                    std::int32_t x0, std::int32_t width, bool showHighBand) {
        const std::int32_t count = minOf(kTile, width - x0);
        const I gain = S::set16(static_cast<std::int16_t>(zidizaz::kHighBandGain));
        const I offset = S::set16(static_cast<std::int16_t>(zidizaz::kHighBandOffset));
        for (std::int32_t o = 0; o < count; o += N) {
            const std::int32_t x = x0 + o;
            const int column = kApron + o;
            if (!showHighBand) {
                io.copySource(x, N, centreRow, column);
                continue;
            }
            const I y = S::sub16(S::load(centreRow + kSourceY * kRowLength + column),
                                 S::load(centreRow + kReconY * kRowLength + column));
            const I cb = S::sub16(S::load(centreRow + kSourceCb * kRowLength + column), S::loadDoubled(reconCb + x / 2));
            const I cr = S::sub16(S::load(centreRow + kSourceCr * kRowLength + column), S::loadDoubled(reconCr + x / 2));
            io.store(x, N, S::add16(S::mullo16(y, gain), offset), S::mullo16(cb, gain), S::mullo16(cr, gain));
        }
    }

private:
    using Residual = ResidualVectors<S>;
    using Smoother = SmootherVectors<K>;

    // The high-band view of one residual pixel, as the reference has it.
    static zidizaz::YcPixel highBandPixel(const zidizaz::YcPixel& r) {
        return zidizaz::YcPixel{zidizaz::lowSixteenBits(r.y * zidizaz::kHighBandGain + zidizaz::kHighBandOffset),
                                zidizaz::lowSixteenBits(r.cb * zidizaz::kHighBandGain),
                                zidizaz::lowSixteenBits(r.cr * zidizaz::kHighBandGain)};
    }

    // The offset of every third value (the luma) of N interleaved pixels,
    // N up to 32.
    alignas(64) static constexpr std::int16_t kHighBandOffsets[96] = {
#define ZIDIZAZ_PIXEL zidizaz::kHighBandOffset, 0, 0
#define ZIDIZAZ_PIXELS ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, \
                       ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL
        ZIDIZAZ_PIXELS, ZIDIZAZ_PIXELS, ZIDIZAZ_PIXELS, ZIDIZAZ_PIXELS,
#undef ZIDIZAZ_PIXELS
#undef ZIDIZAZ_PIXEL
    };

    // The high-band view of N residual pixels: every component times 10, the
    // luma offset by 2048, all in 16-bit wrap-around.
    ZIDIZAZ_SIMD_INLINE static void highBandVector(const zidizaz::YcPixel* residual, zidizaz::YcPixel* view) {
        const I gain = S::set16(static_cast<std::int16_t>(zidizaz::kHighBandGain));
        const std::int16_t* in = reinterpret_cast<const std::int16_t*>(residual);
        std::int16_t* out = reinterpret_cast<std::int16_t*>(view);
        for (int w = 0; w < 3; ++w)
            S::store(out + w * N, S::add16(S::mullo16(S::load(in + w * N), gain), S::load(kHighBandOffsets + w * N)));
    }
};

}  // namespace
