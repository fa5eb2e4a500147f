/*
 * Sends a frame through a lossy codec round trip, derives a residual from the result, and uses
 * that residual to decide pixel by pixel between smoothing and copying the source. At the
 * reference level filterFrame makes three whole-frame passes; at the other levels it alternates
 * runCodecPassRows and runOutputRows over bands. The passes hand data on through the caller's work
 * frames: reconFrame has to be filled before the residual and the output that depend on it. Both
 * row functions clamp their ranges and resolve the instruction set themselves.
 */
#include "plugin/frame_driver.h"

#include <algorithm>

#include "codec/codec_pass_fast.h"
#include "codec/dct.h"
#include "codec/macroblock.h"
#include "codec/quantizer.h"
#include "codec/wrapping_arithmetic.h"
#include "deblock/output_pass_fast.h"
#include "deblock/output_selection.h"
#include "deblock/residual.h"
#include "deblock/smoother.h"
#include "plugin/cpu_features.h"

namespace zidizaz {
namespace {

// The round trip is always made at the finest quantiser scale: the weighting
// matrix alone decides what survives.
constexpr std::int32_t kQuantizerScale = 1;

// The reference round trip of one macroblock at (x, y).
void codecMacroblock(const YcPixel* source, const FrameShape& shape, const WorkFrame& reconFrame, std::int32_t x,
                     std::int32_t y, Macroblock& macroblock) {
    // Zero first: the gather leaves the parts beyond the frame's edge
    // untouched, so edge macroblocks are padded with zeros.
    macroblock.fill(0);
    // The remaining width and height tell the gather where the picture ends. With 16-pixel
    // macroblocks and a width of 100, the one at x = 96 has 4 real columns and 12 of zeros.
    gatherMacroblock(source + y * shape.stride + x, macroblock, shape.width - x, shape.height - y, shape.stride);
    for (int b = 0; b < kBlocksPerMacroblock; ++b) forwardDct(blockOf(macroblock, b));
    // Both steps work on coefficients, so they must stay between the two transforms. What
    // quantising discards here is what later shows up in the residual.
    quantizeMacroblock(macroblock, kQuantizerScale);
    dequantizeMacroblock(macroblock, kQuantizerScale);
    for (int b = 0; b < kBlocksPerMacroblock; ++b) inverseDct(blockOf(macroblock, b));
    // Unlike the gather, this gets no remaining width or height and so cannot stop at the
    // picture's edge: reconFrame needs room for whole macroblocks at the right and bottom.
    scatterMacroblock(macroblock, &reconFrame.at(x, y), reconFrame.stride);
}

// The reference output selection for rows [firstRow, endRow): what
// selectOutput does for each of their pixels.
void referenceOutputRows(const YcPixel* source, YcPixel* destination, const FrameShape& shape,
                         const WorkFrame& reconFrame, const WorkFrame& residualFrame, const Settings& settings,
                         std::int32_t firstRow, std::int32_t endRow) {
    // Only the exact value 1 selects the high-band view; any other value, nonzero ones included,
    // filters normally.
    const bool showHighBand = settings.showHighBand == 1;
    for (std::int32_t y = firstRow; y < endRow; ++y) {
        for (std::int32_t x = 0; x < shape.width; ++x) {
            const YcPixel& residual = residualFrame.at(x, y);
            YcPixel& target = destination[y * shape.stride + x];
            if (showHighBand) {
                // The offset goes to y alone, so a zero residual gives kHighBandOffset in y and
                // zero in cb and cr.
                target = YcPixel{lowSixteenBits(std::int32_t{residual.y} * kHighBandGain + kHighBandOffset),
                                 lowSixteenBits(std::int32_t{residual.cb} * kHighBandGain),
                                 lowSixteenBits(std::int32_t{residual.cr} * kHighBandGain)};
                continue;
            }
            // Widening before the negation lets a sixteen-bit -32768 become 32768.
            const std::int32_t magnitude = residual.y < 0 ? -std::int32_t{residual.y} : std::int32_t{residual.y};
            // The comparison is strict: with a threshold of 10, residuals of 9 and -9 are smoothed
            // while 10 is copied from the source. A threshold of 0 smooths nothing.
            if (magnitude < settings.threshold) {
                smoothPixel(x, y, source, destination, shape, reconFrame, residual.y, settings.strength,
                            settings.mode);
            } else {
                target = source[y * shape.stride + x];
            }
        }
    }
}

// A view of the same pixels whose row 0 is firstRow; nothing is copied. The height shrinks to
// match: 480 rows viewed from row 57 leave 423.
WorkFrame rowsFrom(const WorkFrame& frame, std::int32_t firstRow) {
    return WorkFrame{frame.pixels + firstRow * frame.stride, frame.width, frame.height - firstRow, frame.stride};
}

}  // namespace

// One macroblock buffer serves the whole pass, which works because codecMacroblock clears it
// before each use.
void runCodecPass(const YcPixel* source, const FrameShape& shape, const WorkFrame& reconFrame) {
    if (shape.isEmpty()) return;
    Macroblock macroblock;
    for (std::int32_t y = 0; y < shape.height; y += kMacroblockSize)
        for (std::int32_t x = 0; x < shape.width; x += kMacroblockSize)
            codecMacroblock(source, shape, reconFrame, x, y, macroblock);
}

// Rounds up so that a partial last row counts: with 16-pixel macroblocks, 480 lines give 30 rows
// and 486 give 31.
std::int32_t macroblockRowCount(const FrameShape& shape) {
    return shape.isEmpty() ? 0 : (shape.height + kMacroblockSize - 1) / kMacroblockSize;
}

// The range is in macroblock rows, end excluded. A macroblock depends only on its own source
// pixels, so separate ranges can be run in any order. An empty frame has a row count of 0, which
// makes the clamped range empty too.
void runCodecPassRows(const YcPixel* source, const FrameShape& shape, const WorkFrame& reconFrame,
                      std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow, InstructionSet level) {
    const std::int32_t first = std::max(firstMacroblockRow, std::int32_t{0});
    const std::int32_t end = std::min(endMacroblockRow, macroblockRowCount(shape));
    if (first >= end) return;
    const InstructionSet resolved = resolveInstructionSet(level);
    if (resolved != InstructionSet::Reference) {
        runCodecRowsFast(source, shape, reconFrame.pixels, reconFrame.stride, first, end, resolved);
        return;
    }
    Macroblock macroblock;
    for (std::int32_t row = first; row < end; ++row)
        for (std::int32_t x = 0; x < shape.width; x += kMacroblockSize)
            codecMacroblock(source, shape, reconFrame, x, row * kMacroblockSize, macroblock);
}

// The range is in picture rows, end excluded. Before the call, reconFrame must be complete for
// these rows and for the seven on either side that lie inside the frame; the residual of the band
// is worked out here.
void runOutputRows(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const Settings& settings,
                   const WorkFrameContext& work, std::int32_t firstRow, std::int32_t endRow, InstructionSet level) {
    if (shape.isEmpty()) return;
    const std::int32_t first = std::max(firstRow, std::int32_t{0});
    const std::int32_t end = std::min(endRow, shape.height);
    if (first >= end) return;
    const InstructionSet resolved = resolveInstructionSet(level);
    if (resolved == InstructionSet::Reference) {
        // Source and both work frames are shifted by the same number of rows, so that row 0 means
        // the same picture row in each. The selection below gets them unshifted, because it
        // indexes by picture row and the smoother looks beyond the band.
        computeResidual(source + first * shape.stride, FrameShape{shape.width, end - first, shape.stride},
                        rowsFrom(work.reconFrame, first), rowsFrom(work.residualFrame, first));
        referenceOutputRows(source, destination, shape, work.reconFrame, work.residualFrame, settings, first, end);
        return;
    }
    // The job describes the whole frame and the band travels separately, so a kernel can reach the
    // reconstruction around its rows.
    OutputPassJob job;
    job.source = source;
    job.destination = destination;
    job.shape = shape;
    job.recon = work.reconFrame.pixels;
    job.reconStride = work.reconFrame.stride;
    job.residual = work.residualFrame.pixels;
    job.residualStride = work.residualFrame.stride;
    job.settings = settings;
#ifdef ZIDIZAZ_X86_KERNELS
    // The reference level has already returned, so whatever is not Avx2 takes the Sse2 kernel.
    if (resolved == InstructionSet::Avx2) {
        runOutputRowsAvx2(job, first, end);
        return;
    }
    runOutputRowsSse2(job, first, end);
#endif
}

void filterFrame(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const Settings& settings,
                 const WorkFrameContext& work) {
    filterFrame(source, destination, shape, settings, work, InstructionSet::Best);
}

void filterFrame(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const Settings& settings,
                 const WorkFrameContext& work, InstructionSet level) {
    if (shape.isEmpty()) return;
    const InstructionSet resolved = resolveInstructionSet(level);
    if (resolved == InstructionSet::Reference) {
        // Whole-frame passes, strictly in this order: the smoother reads
        // reconFrame up to seven pixels away, including macroblocks later in
        // scan order.
        runCodecPass(source, shape, work.reconFrame);
        computeResidual(source, shape, work.reconFrame, work.residualFrame);
        selectOutput(source, destination, shape, work.reconFrame, work.residualFrame, settings);
        return;
    }
    // A few macroblock rows of reconstruction, then every output row whose
    // seven rows below are complete: reconFrame is read back while it is
    // still in the cache. Bands give the same bits as whole passes.
    constexpr std::int32_t kChunkRows = 4;
    const std::int32_t macroblockRows = macroblockRowCount(shape);
    std::int32_t outputDone = 0;
    for (std::int32_t row = 0; row < macroblockRows; row += kChunkRows) {
        const std::int32_t end = std::min(macroblockRows, row + kChunkRows);
        runCodecPassRows(source, shape, work.reconFrame, row, end, resolved);
        // The last seven reconstructed rows must wait for their lower neighbours. With 480 lines
        // and 16-pixel macroblocks, the first band rebuilds rows 0 to 63 and outputs 0 to 56,
        // since row 56 reads down to 63; the next outputs 57 to 120. The final band has nothing
        // below it to wait for and runs to the frame's end.
        const std::int32_t ready = end == macroblockRows ? shape.height : end * kMacroblockSize - 7;
        runOutputRows(source, destination, shape, settings, work, outputDone, ready, resolved);
        // The held-back rows become the start of the next band, so each row is output exactly
        // once.
        outputDone = ready;
    }
}

}  // namespace zidizaz
