// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What the AVX2 and AVX-512 planar conversions share: which frames they
// take, the prefetch of the rows ahead, and the sweeps over a frame's groups
// of two rows, with the per-level kernels for one group as template
// arguments. Included only by those two files, each built with its own
// instruction-set flags; everything here lives in their anonymous namespace.

#include <immintrin.h>

#include <cstdint>

#include "engine/planar_conversion.h"

namespace zidizaz {
namespace {

// 8-bit 4:2:0 with packed planes, the common stream; every other format
// takes the reference functions.
inline bool isPacked420x8(const PlanarFrame& planes) {
    const PlanarFormat& format = planes.format;
    return format.chroma == ChromaLayout::k420 && format.bitDepth == 8 && planes.planes[0].step == 1 &&
           planes.planes[1].step == 1 && planes.planes[2].step == 1;
}

// The samples a band decodes were just written by the thread that read the
// stream, often into another core's cache, which the hardware does not fetch
// ahead across: the rows of the group kPrefetchGroups on are asked for early.
constexpr std::int32_t kPrefetchGroups = 2;

inline void prefetchRow(const std::uint8_t* row, std::int32_t bytes) {
    for (std::int32_t b = 0; b < bytes; b += 64) _mm_prefetch(reinterpret_cast<const char*>(row + b), _MM_HINT_T0);
}

inline void prefetchGroup(const PlanarFrame& planes, std::int32_t group) {
    const PlanarFormat& format = planes.format;
    const std::int32_t y = 2 * group;
    prefetchRow(planes.planes[0].data + y * planes.planes[0].stride, format.width);
    if (y + 1 < format.height) prefetchRow(planes.planes[0].data + (y + 1) * planes.planes[0].stride, format.width);
    prefetchRow(planes.planes[1].data + group * planes.planes[1].stride, format.chromaWidth());
    prefetchRow(planes.planes[2].data + group * planes.planes[2].stride, format.chromaWidth());
}

// decodeIntoTiles with decodeTileGroup(upperCodes, lowerCodes, cbCodes,
// crCodes, band, y, twoRows, width, luma, chroma) for each group of rows.
template <auto decodeTileGroup>
void decodeIntoTilesBy(const PlanarFrame& planes, const BandTiles& band) {
    if (!isPacked420x8(planes)) {
        decodeIntoTiles(planes, band);
        return;
    }
    const PlanarFormat& format = planes.format;
    const PlaneCoding luma = lumaCoding(format.bitDepth, format.range);
    const PlaneCoding chroma = chromaCoding(format.bitDepth, format.range);
    const std::int32_t groups = rowGroupCount(format);
    for (std::int32_t group = 0; group < groups; ++group) {
        const std::int32_t y = 2 * group;
        const bool twoRows = y + 1 < format.height;
        if (group + kPrefetchGroups < groups) prefetchGroup(planes, group + kPrefetchGroups);
        decodeTileGroup(planes.planes[0].data + y * planes.planes[0].stride,
                        planes.planes[0].data + (twoRows ? y + 1 : y) * planes.planes[0].stride,
                        planes.planes[1].data + group * planes.planes[1].stride,
                        planes.planes[2].data + group * planes.planes[2].stride, band, y, twoRows, format.width, luma,
                        chroma);
    }
}

// encodeFromPlanes with encodePlaneGroup(pixels, y, width, upperCodes,
// lowerCodes, cbCodes, crCodes, luma, chroma) for each group of rows; an odd
// height takes the reference function.
template <auto encodePlaneGroup>
void encodeFromPlanesBy(const PixelPlanes& pixels, const PlanarFrame& planes) {
    const PlanarFormat& format = planes.format;
    if (!isPacked420x8(planes) || format.height % 2 != 0) {
        encodeFromPlanes(pixels, planes);
        return;
    }
    const PlaneCoding luma = lumaCoding(format.bitDepth, format.range);
    const PlaneCoding chroma = chromaCoding(format.bitDepth, format.range);
    for (std::int32_t group = 0; group < format.height / 2; ++group) {
        std::uint8_t* upperCodes = planes.planes[0].data + 2 * group * planes.planes[0].stride;
        encodePlaneGroup(pixels, 2 * group, format.width, upperCodes, upperCodes + planes.planes[0].stride,
                         planes.planes[1].data + group * planes.planes[1].stride,
                         planes.planes[2].data + group * planes.planes[2].stride, luma, chroma);
    }
}

}  // namespace
}  // namespace zidizaz
