#include "plugin/frame_driver.h"

#include "codec/dct.h"
#include "codec/macroblock.h"
#include "codec/quantizer.h"
#include "deblock/output_selection.h"
#include "deblock/residual.h"

namespace zidizaz {
namespace {

// The round trip is always made at the finest quantiser scale: the weighting
// matrix alone decides what survives.
constexpr std::int32_t kQuantizerScale = 1;

}  // namespace

void runCodecPass(const YcPixel* source, const FrameShape& shape, const WorkFrame& reconFrame) {
    if (shape.isEmpty()) return;
    Macroblock macroblock;
    for (std::int32_t y = 0; y < shape.height; y += kMacroblockSize) {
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
            scatterMacroblock(macroblock, &reconFrame.at(x, y), reconFrame.stride);
        }
    }
}

void filterFrame(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const Settings& settings,
                 const WorkFrameContext& work) {
    if (shape.isEmpty()) return;
    // Whole-frame passes, strictly in this order: the smoother reads reconFrame
    // up to seven pixels away, including macroblocks later in scan order.
    runCodecPass(source, shape, work.reconFrame);
    computeResidual(source, shape, work.reconFrame, work.residualFrame);
    selectOutput(source, destination, shape, work.reconFrame, work.residualFrame, settings);
}

}  // namespace zidizaz
