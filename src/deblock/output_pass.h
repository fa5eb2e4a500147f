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

#include "common/band_tiles.h"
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

// The output pass of the fast levels' planar path (threads/band_pipeline.h)
// over band tiles (common/band_tiles.h): it reads the source and the
// reconstruction where the decoder and the codec pass left them and writes
// the output as 16-bit planes for the encoder; nobody keeps a residual. The
// bits are runOutputRowsReference's over the same pixels.
struct TiledOutputJob {
    // The rows the pass sees, as a frame of its own: its top and bottom are
    // the frame's wherever the frame's are, elsewhere at least seven rows
    // from the rows written.
    BandTiles window;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The reconstruction's chroma, row 0 for window rows reconChromaFirstRow
    // and reconChromaFirstRow + 1 (read by the high-band view alone), whole
    // vectors of it: its rows reach half the width rounded up to 32.
    HalfChroma reconChroma;
    std::int32_t reconChromaFirstRow = 0;
    // Output row 0 is window row destinationFirstRow; whole vectors of up to
    // 32 pixels are written, so each row reaches the width rounded up to 32.
    PixelPlanes destination;
    std::int32_t destinationFirstRow = 0;
    // Every source luma value of the window lies in [lumaLow, lumaHigh].
    std::int32_t lumaLow = -32768;
    std::int32_t lumaHigh = 32767;
    Settings settings;
};

// Rows [firstRow, endRow) of a non-empty frame, 0 <= firstRow < endRow <= height.
void runOutputRowsReference(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow);

}  // namespace zidizaz
