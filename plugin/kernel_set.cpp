/*
 * Picks the pair of row kernels that belongs to an instruction set, and supplies the plain
 * reference pair. The codec kernel writes the reconstruction; the output kernel reads it, fills
 * the residual for its rows and then writes the destination. The reconstruction must therefore be
 * finished around a band before that band is output. The reference kernels use their row ranges
 * unclamped, so the caller has to keep them inside the frame.
 */
#include "plugin/kernel_set.h"

#include "codec/codec_pass_fast.h"
#include "codec/dct.h"
#include "codec/macroblock.h"
#include "codec/quantizer.h"
#include "codec/wrapping_arithmetic.h"
#include "deblock/output_selection.h"
#include "deblock/residual.h"
#include "deblock/smoother.h"
#include "plugin/cpu_features.h"

namespace zidizaz {
namespace {

// The round trip is always made at the finest quantiser scale: the weighting
// matrix alone decides what survives.
constexpr std::int32_t kQuantizerScale = 1;

// This set exists in every build, which gives kernelSetFor something to return when the x86
// kernels are compiled out.
constexpr KernelSet kReferenceKernels{InstructionSet::Reference, runCodecRowsReference, runOutputRowsReference};
#ifdef ZIDIZAZ_X86_KERNELS
constexpr KernelSet kSse2Kernels{InstructionSet::Sse2, runCodecRowsSse2, runOutputRowsSse2};
constexpr KernelSet kAvx2Kernels{InstructionSet::Avx2, runCodecRowsAvx2, runOutputRowsAvx2};
#endif

}  // namespace

// The choice follows the resolved level, not the requested one. The result refers to a constant
// with static lifetime, so callers may keep the reference and never free it.
const KernelSet& kernelSetFor(InstructionSet requested) {
    switch (resolveInstructionSet(requested)) {
#ifdef ZIDIZAZ_X86_KERNELS
        case InstructionSet::Avx2: return kAvx2Kernels;
        case InstructionSet::Sse2: return kSse2Kernels;
#endif
        default: return kReferenceKernels;
    }
}

void runCodecRowsReference(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                           std::int32_t firstRow, std::int32_t endRow) {
    Macroblock macroblock;
    for (std::int32_t y = firstRow * kMacroblockSize; y < endRow * kMacroblockSize; y += kMacroblockSize) {
        for (std::int32_t x = 0; x < shape.width; x += kMacroblockSize) {
            // Zero first: the gather leaves the parts beyond the frame's edge
            // untouched, so edge macroblocks are padded with zeros.
            macroblock.fill(0);
            gatherMacroblock(source + y * shape.stride + x, macroblock, shape.width - x, shape.height - y,
                             shape.stride);
            for (int b = 0; b < kBlocksPerMacroblock; ++b) forwardDct(blockOf(macroblock, b));
            quantizeMacroblock(macroblock, kQuantizerScale);
            dequantizeMacroblock(macroblock, kQuantizerScale);
            for (int b = 0; b < kBlocksPerMacroblock; ++b) inverseDct(blockOf(macroblock, b));
            // Writes without knowing the picture's edge, so recon must have space up to the next
            // whole macroblock in both directions.
            scatterMacroblock(macroblock, recon + y * reconStride + x, reconStride);
        }
    }
}

// Here the rows are picture rows, not macroblock rows, with endRow excluded.
void runOutputRowsReference(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow) {
    const FrameShape& shape = job.shape;
    // WorkFrame holds a writable pointer, hence the cast; this kernel only needs to read the
    // reconstruction. The view spans the full height because smoothing near the band's edges uses
    // rows outside it.
    const WorkFrame recon{const_cast<YcPixel*>(job.recon), shape.width, shape.height, job.reconStride};
    const WorkFrame residual{job.residual, shape.width, shape.height, job.residualStride};
    // The residual of the band's rows: computeResidual over a view that
    // starts at the band (it has no dependence between rows).
    computeResidual(job.source + firstRow * shape.stride, FrameShape{shape.width, endRow - firstRow, shape.stride},
                    WorkFrame{recon.pixels + firstRow * recon.stride, recon.width, endRow - firstRow, recon.stride},
                    WorkFrame{residual.pixels + firstRow * residual.stride, residual.width, endRow - firstRow,
                              residual.stride});
    // What selectOutput does for each pixel of the band's rows.
    const Settings& settings = job.settings;
    // Tests for exactly 1, so other nonzero values still lead to filtering.
    const bool showHighBand = settings.showHighBand == 1;
    for (std::int32_t y = firstRow; y < endRow; ++y) {
        for (std::int32_t x = 0; x < shape.width; ++x) {
            const YcPixel& r = residual.at(x, y);
            YcPixel& target = job.destination[y * shape.stride + x];
            if (showHighBand) {
                target = YcPixel{lowSixteenBits(std::int32_t{r.y} * kHighBandGain + kHighBandOffset),
                                 lowSixteenBits(std::int32_t{r.cb} * kHighBandGain),
                                 lowSixteenBits(std::int32_t{r.cr} * kHighBandGain)};
                continue;
            }
            const std::int32_t magnitude = r.y < 0 ? -std::int32_t{r.y} : std::int32_t{r.y};
            // A residual equal to the threshold counts as detail and keeps its source pixel: at a
            // threshold of 4, -3 is smoothed and -4 is copied.
            if (magnitude < settings.threshold) {
                smoothPixel(x, y, job.source, job.destination, shape, recon, r.y, settings.strength, settings.mode);
            } else {
                target = job.source[y * shape.stride + x];
            }
        }
    }
}

}  // namespace zidizaz
