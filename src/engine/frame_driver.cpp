// SPDX-License-Identifier: BSD-2-Clause
#include "engine/frame_driver.h"

#include <algorithm>

#include "low_band/codec_pass.h"
#include "low_band/macroblock.h"
#include "deblock/output_selection.h"
#include "deblock/residual.h"
#include "engine/kernel_set.h"

namespace zidizaz {

void runCodecPass(const YcPixel* source, const FrameShape& shape, const WorkFrame& reconFrame) {
    if (shape.isEmpty() || !fitsMacroblocks(reconFrame, shape)) return;
    runCodecRowsReference(source, shape, reconFrame.pixels, reconFrame.stride, 0, macroblockRowCount(shape));
}

std::int32_t macroblockRowCount(const FrameShape& shape) {
    return shape.isEmpty() ? 0 : (shape.height + kMacroblockSize - 1) / kMacroblockSize;
}

void runCodecPassRows(const YcPixel* source, const FrameShape& shape, const WorkFrame& reconFrame,
                      std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow, InstructionSet level) {
    const std::int32_t first = std::max(firstMacroblockRow, std::int32_t{0});
    const std::int32_t end = std::min(endMacroblockRow, macroblockRowCount(shape));
    if (first >= end || !fitsMacroblocks(reconFrame, shape)) return;
    kernelSetFor(level).codecRows(source, shape, reconFrame.pixels, reconFrame.stride, first, end);
}

void runOutputRows(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const Settings& settings,
                   const WorkFrameContext& work, std::int32_t firstRow, std::int32_t endRow, InstructionSet level) {
    if (shape.isEmpty() || !work.fits(shape)) return;
    const std::int32_t first = std::max(firstRow, std::int32_t{0});
    const std::int32_t end = std::min(endRow, shape.height);
    if (first >= end) return;
    OutputPassJob job;
    job.source = source;
    job.shape = shape;
    job.destination = destination;
    job.destinationStride = shape.stride;
    job.recon = work.reconFrame.pixels;
    job.reconStride = work.reconFrame.stride;
    job.residual = work.residualFrame.pixels;
    job.residualStride = work.residualFrame.stride;
    job.settings = settings;
    kernelSetFor(level).outputRows(job, first, end);
}

void filterFrame(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const Settings& settings,
                 const WorkFrameContext& work) {
    filterFrame(source, destination, shape, settings, work, InstructionSet::Best);
}

void filterFrame(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const Settings& settings,
                 const WorkFrameContext& work, InstructionSet level) {
    // A frame the work frames cannot hold is left alone rather than written
    // past their end.
    if (shape.isEmpty() || !work.fits(shape)) return;
    const KernelSet& kernels = kernelSetFor(level);
    if (kernels.level == InstructionSet::Reference) {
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
        runCodecPassRows(source, shape, work.reconFrame, row, end, kernels.level);
        const std::int32_t ready = end == macroblockRows ? shape.height : end * kMacroblockSize - 7;
        runOutputRows(source, destination, shape, settings, work, outputDone, ready, kernels.level);
        outputDone = ready;
    }
}

}  // namespace zidizaz
