// SPDX-License-Identifier: BSD-2-Clause
// The reference output selection, one pixel at a time. Fast twin:
// deblock/x86/output_selection_vectors.h.

#include "deblock/output_selection.h"

#include "common/wrapping_arithmetic.h"
#include "deblock/smoother.h"

namespace zidizaz {
namespace {

// The high band amplified for viewing, in 16-bit wrap-around arithmetic; a
// zero residual shows as mid-level luma.
YcPixel highBandView(const YcPixel& residual) {
    return YcPixel{
        lowSixteenBits(std::int32_t{residual.y} * kHighBandGain + kHighBandOffset),
        lowSixteenBits(std::int32_t{residual.cb} * kHighBandGain),
        lowSixteenBits(std::int32_t{residual.cr} * kHighBandGain),
    };
}

}  // namespace

void selectOutput(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const WorkFrame& reconFrame,
                  const WorkFrame& residualFrame, const Settings& settings) {
    if (shape.isEmpty()) return;
    // Only exactly 1 switches the view on; any other value means off.
    const bool showHighBand = settings.showHighBand == 1;
    for (std::int32_t y = 0; y < shape.height; ++y) {
        const YcPixel* residualRow = &residualFrame.at(0, y);
        const YcPixel* sourceRow = source + y * shape.stride;
        YcPixel* destinationRow = destination + y * shape.stride;
        for (std::int32_t x = 0; x < shape.width; ++x) {
            const YcPixel& residual = residualRow[x];
            if (showHighBand) {
                destinationRow[x] = highBandView(residual);
                continue;
            }
            // |rY| in 32 bits: -32768 gives 32768, which no threshold the slider
            // allows exceeds, so such a pixel is always copied.
            const std::int32_t magnitude = residual.y < 0 ? -std::int32_t{residual.y} : std::int32_t{residual.y};
            if (magnitude < settings.threshold) {
                smoothPixel(x, y, source, destination, shape, reconFrame, residual.y, settings.strength,
                            settings.mode);
            } else {
                destinationRow[x] = sourceRow[x];
            }
        }
    }
}

}  // namespace zidizaz
