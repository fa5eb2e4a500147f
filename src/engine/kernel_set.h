// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The kernels of one instruction-set level, as the frame driver calls them:
// the codec pass over macroblock rows and the fused residual and output pass
// over pixel rows; and, for the band pipeline, the conversion of planes into
// pixel rows and back. kernelSetFor picks the table once per call from the level
// asked for and what the processor supports, so which code runs is decided
// in one place (and a test can see that it is the fast one).

#include <cstdint>

#include "common/band_tiles.h"
#include "common/frame_view.h"
#include "common/instruction_set.h"
#include "deblock/output_pass.h"
#include "planar/planar_format.h"

namespace zidizaz {

// Macroblock rows [firstRow, endRow) of a non-empty frame into recon.
using CodecRowsKernel = void (*)(const YcPixel* source, const FrameShape& shape, YcPixel* recon,
                                 std::int32_t reconStride, std::int32_t firstRow, std::int32_t endRow);
// Pixel rows [firstRow, endRow) of a non-empty frame, 0 <= first < end <= height.
using OutputRowsKernel = void (*)(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow);
// decodeRowGroups and encodeRowGroups (planar/planar_conversion.h) and their twins.
using DecodeRowGroupsKernel = void (*)(const PlanarFrame& planes, YcPixel* pixels, std::int32_t pixelStride,
                                       std::int32_t firstGroup, std::int32_t endGroup);
using EncodeRowGroupsKernel = void (*)(const YcPixel* pixels, std::int32_t pixelStride, const PlanarFrame& planes,
                                       std::int32_t firstGroup, std::int32_t endGroup);

// The planar path over band tiles (common/band_tiles.h, threads/band_pipeline.h):
// decodeIntoTiles and encodeFromPlanes (planar/planar_conversion.h), the
// codec pass over a band's macroblock rows in the tiles (its first `rows`
// rows, `width` columns; the reconstruction's chroma only where reconChroma
// is given) and the output pass over rows of a TiledOutputJob.
using DecodeIntoTilesKernel = void (*)(const PlanarFrame& planes, const BandTiles& band);
using CodecTilesKernel = void (*)(const BandTiles& band, std::int32_t width, std::int32_t rows,
                                  const HalfChroma* reconChroma);
using OutputTilesKernel = void (*)(const TiledOutputJob& job, std::int32_t firstRow, std::int32_t endRow);
using EncodeFromPlanesKernel = void (*)(const PixelPlanes& pixels, const PlanarFrame& planes);

struct TiledKernels {
    DecodeIntoTilesKernel decodeIntoTiles;
    CodecTilesKernel codecTiles;
    OutputTilesKernel outputTiles;
    EncodeFromPlanesKernel encodeFromPlanes;
};

struct KernelSet {
    InstructionSet level;
    CodecRowsKernel codecRows;
    OutputRowsKernel outputRows;
    DecodeRowGroupsKernel decodeRowGroups;
    EncodeRowGroupsKernel encodeRowGroups;
    // The planar path over band tiles; nullptr where the level has none, and
    // planar frames then go through rows of YcPixels.
    const TiledKernels* tiled = nullptr;
};

// The kernels for `requested` after resolveInstructionSet: never a level the
// machine lacks. Reference is runCodecRowsReference (low_band/codec_pass.h) and
// runOutputRowsReference (deblock/output_pass.h), and decodeRowGroups and
// encodeRowGroups, which SSE2 keeps too (the picking out of the YcPixel fields wants byte shuffles).
const KernelSet& kernelSetFor(InstructionSet requested);

}  // namespace zidizaz
