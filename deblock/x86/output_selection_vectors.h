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

// Builds the output of a picture row from ring planes or, where nothing is smoothed, straight from
// the interleaved pixels. The tile path writes the residual first, then marks the lanes whose luma
// residual is below the threshold, and runs the smoother when at least one lane is marked. Lanes
// left unmarked keep their source values. The plain path needs no ring and covers the whole width
// in one call. For the tile path, the ring must already hold the rows around y and their luma
// minima and maxima.
template <class K>
class OutputSelectionVectors : public RingLayout {
public:
    using S = typename K::Vectors;
    using I = typename S::I;
    // Pixels per vector: each plane holds one 16-bit value per pixel, so lanes and pixels
    // correspond one to one.
    static constexpr int N = S::kLanes16;

    // Handles the pixels from x0 to the end of the tile or of the picture. The template is copied
    // because the reach up and down and the narrow flag depend on y.
    static void runRow(const Ring& ring, const zidizaz::OutputPassJob& job, std::int32_t y, std::int32_t x0,
                       const RowContext& rowTemplate) {
        const std::int32_t width = job.shape.width;
        const std::int32_t height = job.shape.height;
        RowContext row = rowTemplate;
        // Clips the vertical reach to the picture: with a reach of 7, row 2 may go up only 2
        // steps, and in a picture 10 rows high, row 8 may go down only 1.
        row.upSteps = static_cast<int>(minOf(row.reach, y));
        row.downSteps = static_cast<int>(minOf(row.reach, height - 1 - y));
        row.narrow = true;
        if (row.reach > 0) {
            // Masking the row number gives its slot, so the ring size has to be a power of two.
            std::int32_t low = ring.minLuma[y & (kRingRows - 1)], high = ring.maxLuma[y & (kRingRows - 1)];
            for (std::int32_t r = y - row.upSteps; r <= y + row.downSteps; ++r) {
                low = minOf(low, ring.minLuma[r & (kRingRows - 1)]);
                high = maxOf(high, ring.maxLuma[r & (kRingRows - 1)]);
            }
            // Picks the 16-bit run test when this bound fits. With a strength of 100 the second
            // term is 1400, so a luma range up to 9160 is narrow (64120 + 1400 = 65520) and 9161
            // is wide. The range covers full ring rows in the vertical reach, so one choice serves
            // all vectors of the row.
            row.narrow = 7 * (high - low) + 14 * maxOf(row.strength, 0) <= 65520;
        }

        const int centreSlot = y & (kRingRows - 1);
        const std::int16_t* centreRow = ring.rows[centreSlot];
        // Row y - 7 of the window, in the doubled ring.
        const std::int16_t* windowTop = ring.rows[(y - kMaxRun) & (kRingRows - 1)];
        // The last tile of a row may be narrower than the others.
        const std::int32_t count = minOf(kTile, width - x0);
        // The high-band view and thresholds of 0 or less smooth nothing:
        // those frames take runPlainRow throughout.
        const std::int32_t threshold = job.settings.threshold;
        const I zero = S::zero();
        // Once per row: stores to the destination could alias the job.
        const zidizaz::YcPixel* sourceRow = job.source + y * job.shape.stride;
        const zidizaz::YcPixel* reconRow = job.recon + y * job.reconStride;
        zidizaz::YcPixel* destinationRow = job.destinationRow(y);
        zidizaz::YcPixel* residualRow = job.residual != nullptr ? job.residual + y * job.residualStride : nullptr;
        for (std::int32_t o = 0; o < count; o += N) {
            const std::int32_t x = x0 + o;
            // The apron lies left of the tile's first pixel, so horizontal neighbours before x0
            // have valid indices.
            const int column = kApron + o;
            // The last vector may be partial. Ring loads still take N values, but only these lanes
            // are written out.
            const std::int32_t lanes = minOf(N, count - o);
            const zidizaz::YcPixel* source = sourceRow + x;
            zidizaz::YcPixel* destination = destinationRow + x;
            // The residual, component by component, on the interleaved pixels.
            if (residualRow != nullptr) subtractPixels(source, reconRow + x, residualRow + x, lanes);
            // A ring row stores its planes one after another, each kRowLength values long.
            const I sourceY = S::load(centreRow + kSourceY * kRowLength + column);
            const I reconY = S::load(centreRow + kReconY * kRowLength + column);
            const I residualY = S::sub16(sourceY, reconY);
            bool smoothed = false;
            // The chroma values here are placeholders, read only after smoothing has replaced all
            // three.
            I outY = sourceY, outCb = sourceY, outCr = sourceY;
            if (threshold > 0) {
                I smooth;
                // No magnitude exceeds 32768, so every lane passes. Larger thresholds must not
                // reach the 16-bit cast below: 70000 - 1 would wrap to 4463.
                if (threshold > 32768) {
                    smooth = S::set16(-1);
                } else {
                    // |rY| as unsigned 16 bits (-32768 gives 32768) below the threshold.
                    const I sign = S::srai16(residualY, 15);
                    // Flipping the bits and subtracting -1 negates negative lanes: -3 becomes 2,
                    // then 3. Other lanes see a sign of 0 and stay as they are.
                    const I magnitude = S::sub16(S::xor_(residualY, sign), sign);
                    // Saturating subtraction leaves 0 exactly when the magnitude is at most
                    // threshold - 1. With a threshold of 5, a magnitude of 4 gives 0 and is
                    // smoothed, while 5 gives 1 and is not.
                    smooth = S::cmpeq16(S::subsU16(magnitude, S::set16(static_cast<std::int16_t>(threshold - 1))), zero);
                }
                // Chroma is loaded only when some lane needs it.
                if (S::any(smooth)) {
                    const I sourceCb = S::load(centreRow + kSourceCb * kRowLength + column);
                    const I sourceCr = S::load(centreRow + kSourceCr * kRowLength + column);
                    const std::int16_t* base = windowTop + column;
                    // True when a run of 7 from some lane could leave the picture. With N = 8 and
                    // a width of 100, x = 80 reaches column 94 and is inside, while x = 88 would
                    // reach 102.
                    const bool edge = x < kMaxRun || x + N - 1 + kMaxRun >= width;
                    I y16, cb16, cr16;
                    if (row.narrow) {
                        if (edge)
                            Smoother::template smoothVector<NarrowRunTest<S>, true>(
                                base, row, sourceY, reconY, sourceCb, sourceCr, residualY, x, width, y16, cb16, cr16);
                        else
                            Smoother::template smoothVector<NarrowRunTest<S>, false>(
                                base, row, sourceY, reconY, sourceCb, sourceCr, residualY, x, width, y16, cb16, cr16);
                    } else {
                        if (edge)
                            Smoother::template smoothVector<WideRunTest<S>, true>(
                                base, row, sourceY, reconY, sourceCb, sourceCr, residualY, x, width, y16, cb16, cr16);
                        else
                            Smoother::template smoothVector<WideRunTest<S>, false>(
                                base, row, sourceY, reconY, sourceCb, sourceCr, residualY, x, width, y16, cb16, cr16);
                    }
                    // Marked lanes take the smoothed value; the rest keep the source.
                    outY = S::blend(smooth, y16, sourceY);
                    outCb = S::blend(smooth, cb16, sourceCb);
                    outCr = S::blend(smooth, cr16, sourceCr);
                    smoothed = true;
                }
            }
            if (smoothed) {
                // The last argument says whether the row continues after these lanes; it is false
                // at the right end of the picture.
                storeVector(destination, outY, outCb, outCr, lanes, x + lanes < width);
            } else if (lanes == N) {
                // Unchanged pixels are copied in interleaved form, which avoids rebuilding them
                // from the planes.
                S::copyPixels(source, destination);
            } else {
                // Copies pixel by pixel so that nothing past the tile's last pixel is touched.
                for (std::int32_t i = 0; i < lanes; ++i) destination[i] = source[i];
            }
        }
    }

    // A row with no pixel to smooth: the residual, then the high-band view
    // or the source pixels unchanged.
    static void runPlainRow(const zidizaz::OutputPassJob& job, std::int32_t y) {
        const std::int32_t width = job.shape.width;
        // Only the value 1 turns the view on.
        const bool showHighBand = job.settings.showHighBand == 1;
        const zidizaz::YcPixel* source = job.source + y * job.shape.stride;
        const zidizaz::YcPixel* recon = job.recon + y * job.reconStride;
        zidizaz::YcPixel* destination = job.destinationRow(y);
        // Takes the residual when the job keeps none, so the high-band step can read it from
        // memory either way.
        alignas(32) zidizaz::YcPixel scratch[N];
        const bool keepResidual = job.residual != nullptr;
        zidizaz::YcPixel* residualRow = keepResidual ? job.residual + y * job.residualStride : nullptr;
        std::int32_t x = 0;
        for (; x + N <= width; x += N) {
            zidizaz::YcPixel* residual = keepResidual ? residualRow + x : scratch;
            // The subtraction is skipped when neither the residual plane nor the view would use
            // it.
            if (keepResidual || showHighBand) Residual::subtractVector(source + x, recon + x, residual);
            if (showHighBand)
                highBandVector(residual, destination + x);
            else
                S::copyPixels(source + x, destination + x);
        }
        // Remaining pixels go one at a time: with a width of 100 and N = 8, vectors cover 0 to 95
        // and this loop covers the last 4.
        for (; x < width; ++x) {
            const zidizaz::YcPixel r = Residual::subtractPixel(source[x], recon[x]);
            if (keepResidual) residualRow[x] = r;
            destination[x] = showHighBand ? highBandPixel(r) : source[x];
        }
    }

private:
    using Residual = ResidualVectors<S>;
    using Smoother = SmootherVectors<K>;

    // `lanes` (1..N) pixels.
    ZIDIZAZ_SIMD_INLINE static void subtractPixels(const zidizaz::YcPixel* source, const zidizaz::YcPixel* recon,
                                                   zidizaz::YcPixel* residual, std::int32_t lanes) {
        if (lanes == N) {
            Residual::subtractVector(source, recon, residual);
        } else {
            for (std::int32_t i = 0; i < lanes; ++i) residual[i] = Residual::subtractPixel(source[i], recon[i]);
        }
    }

    // The high-band view of one residual pixel, as the reference has it.
    static zidizaz::YcPixel highBandPixel(const zidizaz::YcPixel& r) {
        // Must match highBandVector bit for bit, since both serve the same row. A luma residual of
        // 4000 gives 40000 + 2048 = 42048, which wraps to -23488.
        return zidizaz::YcPixel{zidizaz::lowSixteenBits(r.y * zidizaz::kHighBandGain + zidizaz::kHighBandOffset),
                                zidizaz::lowSixteenBits(r.cb * zidizaz::kHighBandGain),
                                zidizaz::lowSixteenBits(r.cr * zidizaz::kHighBandGain)};
    }

    // The offset of every third value (the luma) of 16 interleaved pixels.
    alignas(32) static constexpr std::int16_t kHighBandOffsets[48] = {
#define ZIDIZAZ_PIXEL zidizaz::kHighBandOffset, 0, 0
        ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL,
        ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL,
        ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL, ZIDIZAZ_PIXEL,
#undef ZIDIZAZ_PIXEL
    };

    // The high-band view of N residual pixels: every component times 10, the
    // luma offset by 2048, all in 16-bit wrap-around.
    ZIDIZAZ_SIMD_INLINE static void highBandVector(const zidizaz::YcPixel* residual, zidizaz::YcPixel* view) {
        const I gain = S::set16(static_cast<std::int16_t>(zidizaz::kHighBandGain));
        // Treats the pixels as a flat run of 16-bit values, which relies on a pixel being three of
        // them without padding.
        const std::int16_t* in = reinterpret_cast<const std::int16_t*>(residual);
        std::int16_t* out = reinterpret_cast<std::int16_t*>(view);
        // N pixels fill three vectors. The offset table advances with them and stays in phase: for
        // N = 8 the second vector starts at value 8, the Cr of pixel 2, where the table also holds
        // a Cr entry.
        for (int w = 0; w < 3; ++w)
            S::store(out + w * N, S::add16(S::mullo16(S::load(in + w * N), gain), S::load(kHighBandOffsets + w * N)));
    }

    static void storeVector(zidizaz::YcPixel* pixels, I y, I cb, I cr, std::int32_t count, bool spareAfter) {
        if (count == N) {
            S::storePixels(pixels, y, cb, cr, spareAfter);
            return;
        }
        // A partial vector goes through local arrays, so only the first count pixels of the
        // destination are written.
        alignas(32) std::int16_t ys[N], cbs[N], crs[N];
        S::store(ys, y);
        S::store(cbs, cb);
        S::store(crs, cr);
        for (std::int32_t i = 0; i < count; ++i) pixels[i] = zidizaz::YcPixel{ys[i], cbs[i], crs[i]};
    }
};

}  // namespace
