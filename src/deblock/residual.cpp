// SPDX-License-Identifier: BSD-2-Clause
// The reference residual, one pixel at a time. Fast twin:
// deblock/x86/residual_vectors.h.

#include "deblock/residual.h"

#include "common/wrapping_arithmetic.h"

namespace zidizaz {

void computeResidual(const YcPixel* source, const FrameShape& shape, const WorkFrame& reconFrame,
                     const WorkFrame& residualFrame) {
    if (shape.isEmpty()) return;
    for (std::int32_t y = 0; y < shape.height; ++y) {
        const YcPixel* sourceRow = source + y * shape.stride;
        const YcPixel* reconRow = &reconFrame.at(0, y);
        YcPixel* residualRow = &residualFrame.at(0, y);
        for (std::int32_t x = 0; x < shape.width; ++x) {
            // Differences outside the 16-bit range wrap: 30000 - (-4096) is stored as -31440.
            residualRow[x].y = lowSixteenBits(std::int32_t{sourceRow[x].y} - reconRow[x].y);
            residualRow[x].cb = lowSixteenBits(std::int32_t{sourceRow[x].cb} - reconRow[x].cb);
            residualRow[x].cr = lowSixteenBits(std::int32_t{sourceRow[x].cr} - reconRow[x].cr);
        }
    }
}

}  // namespace zidizaz
