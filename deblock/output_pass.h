// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The output pass over a band of rows: the residual of the band's rows, then
// the output of every pixel of them (high-band view, smoothed or copied). It
// writes residualFrame and destination over those rows and nothing else, and
// needs reconFrame complete for the band's rows and the seven rows on either
// side of it, because the smoother reaches seven pixels out. Bands never read
// what another band writes, so bands may run on different threads in any
// order.
//
// runOutputRowsReference is made of the reference functions (computeResidual,
// and per pixel what selectOutput does); the fused, vectorised twins in
// deblock/x86/ write the same bits.

#include <cstdint>

#include "common/frame_view.h"
#include "common/settings.h"

namespace zidizaz {

struct OutputPassJob {
    const YcPixel* source = nullptr;
    FrameShape shape;
    // Destination pixel (x, y) is destination[(y - destinationFirstRow) *
    // destinationStride + x]: the frame itself (first row 0, the source's
    // stride), or a buffer that holds only the rows of a band.
    YcPixel* destination = nullptr;
    std::int32_t destinationStride = 0;
    std::int32_t destinationFirstRow = 0;
    const YcPixel* recon = nullptr;  // reconFrame pixel (0, 0)
    std::int32_t reconStride = 0;
    // residualFrame pixel (0, 0), or nullptr when nobody reads the residual:
    // then it is not written.
    YcPixel* residual = nullptr;
    std::int32_t residualStride = 0;
    Settings settings;

    YcPixel* destinationRow(std::int32_t y) const { return destination + (y - destinationFirstRow) * destinationStride; }
};

// Rows [firstRow, endRow) of a non-empty frame, 0 <= firstRow < endRow <= height.
void runOutputRowsReference(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow);

}  // namespace zidizaz
