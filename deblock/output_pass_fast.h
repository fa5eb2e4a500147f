#pragma once
// The fast output pass: residual, output selection and smoother fused into
// one sweep over a band of rows, vectorised across the pixels of a row. It
// writes exactly what computeResidual followed by selectOutput write for the
// band's rows (residualFrame and destination, nothing else), bit for bit, and
// needs reconFrame complete for the band's rows and the seven rows on either
// side of it. Bands never read what another band writes, so bands may run on
// different threads in any order.

#include <cstdint>

#include "plugin/frame_view.h"
#include "plugin/settings.h"

namespace zidizaz {

struct OutputPassJob {
    const YcPixel* source = nullptr;
    YcPixel* destination = nullptr;
    FrameShape shape;
    const YcPixel* recon = nullptr;  // reconFrame pixel (0, 0)
    std::int32_t reconStride = 0;
    YcPixel* residual = nullptr;  // residualFrame pixel (0, 0)
    std::int32_t residualStride = 0;
    Settings settings;
};

// Rows [firstRow, endRow) of the frame, 0 <= firstRow <= endRow <= height.
void runOutputRowsSse2(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow);
void runOutputRowsAvx2(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow);

}  // namespace zidizaz
