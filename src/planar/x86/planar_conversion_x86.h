// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Fast twins of the planar conversion (planar/planar_conversion.h), the same
// bits as decodeRowGroups and encodeRowGroups for every input. They take
// 8-bit 4:2:0 frames with packed planes, the common stream, and 8-bit 4:1:1
// ones, DV's, and hand every other format, and the last row of an odd
// height in 4:2:0, to the reference functions.

#include <cstdint>

#include "common/band_tiles.h"
#include "common/yc_pixel.h"
#include "planar/planar_format.h"

namespace zidizaz {

// On a machine with AVX2 (engine/kernel_set picks them).
void decodeRowGroupsAvx2(const PlanarFrame& planes, YcPixel* pixels, std::int32_t pixelStride,
                         std::int32_t firstGroup, std::int32_t endGroup);
void encodeRowGroupsAvx2(const YcPixel* pixels, std::int32_t pixelStride, const PlanarFrame& planes,
                         std::int32_t firstGroup, std::int32_t endGroup);

// The planar path's twins of decodeIntoTiles and encodeFromPlanes.
void decodeIntoTilesAvx2(const PlanarFrame& planes, const BandTiles& band);
void encodeFromPlanesAvx2(const PixelPlanes& pixels, const PlanarFrame& planes);
// The same with AVX-512 (F, BW, VL, VNNI), in 64-bit builds only.
void decodeIntoTilesAvx512(const PlanarFrame& planes, const BandTiles& band);
void encodeFromPlanesAvx512(const PixelPlanes& pixels, const PlanarFrame& planes);

}  // namespace zidizaz
