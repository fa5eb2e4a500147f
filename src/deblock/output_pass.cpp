// SPDX-License-Identifier: BSD-2-Clause
// The reference output pass over a band of rows. Fast twin:
// deblock/x86/output_pass_tiles.h (compiled in output_pass_sse2.cpp and
// output_pass_avx2.cpp).

#include "deblock/output_pass.h"

#include "common/wrapping_arithmetic.h"
#include "deblock/output_selection.h"
#include "deblock/residual.h"
#include "deblock/smoother.h"

namespace zidizaz {

void runOutputRowsReference(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow) {
    const FrameShape& shape = job.shape;
    const WorkFrame recon{const_cast<YcPixel*>(job.recon), shape.width, shape.height, job.reconStride};
    if (job.residual != nullptr) {
        // The residual of the band's rows: computeResidual over a view that
        // starts at the band (it has no dependence between rows).
        computeResidual(job.source + firstRow * shape.stride, FrameShape{shape.width, endRow - firstRow, shape.stride},
                        WorkFrame{recon.pixels + firstRow * recon.stride, recon.width, endRow - firstRow, recon.stride},
                        WorkFrame{job.residual + firstRow * job.residualStride, shape.width, endRow - firstRow,
                                  job.residualStride});
    }
    // What selectOutput does for each pixel of the band's rows.
    const Settings& settings = job.settings;
    const bool showHighBand = settings.showHighBand == 1;
    for (std::int32_t y = firstRow; y < endRow; ++y) {
        YcPixel* targetRow = job.destinationRow(y);
        for (std::int32_t x = 0; x < shape.width; ++x) {
            const YcPixel& s = job.source[y * shape.stride + x];
            const YcPixel& c = recon.at(x, y);
            const YcPixel r{lowSixteenBits(s.y - c.y), lowSixteenBits(s.cb - c.cb), lowSixteenBits(s.cr - c.cr)};
            YcPixel& target = targetRow[x];
            if (showHighBand) {
                target = YcPixel{lowSixteenBits(std::int32_t{r.y} * kHighBandGain + kHighBandOffset),
                                 lowSixteenBits(std::int32_t{r.cb} * kHighBandGain),
                                 lowSixteenBits(std::int32_t{r.cr} * kHighBandGain)};
                continue;
            }
            const std::int32_t magnitude = r.y < 0 ? -std::int32_t{r.y} : std::int32_t{r.y};
            if (magnitude < settings.threshold) {
                target = smoothedPixel(x, y, job.source, shape, recon, r.y, settings.strength, settings.mode);
            } else {
                target = s;
            }
        }
    }
}

}  // namespace zidizaz
