// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What the AVX2 and AVX-512 planar conversions share: which frames they
// take, the prefetch of the rows ahead, the copying of the tiles' aprons and
// the sweeps over a frame's row groups, with the per-level kernels for one
// group as template arguments. Included only by those two files, each built
// with its own instruction-set flags; everything here lives in their
// anonymous namespace.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "planar/planar_conversion.h"

namespace zidizaz {
namespace {

// The 8-bit frames with packed planes that the vector kernels take: 4:2:0,
// the common stream, and 4:1:1, DV's. Every other format takes the
// reference functions.
enum class PackedLayout { kNone, k420x8, k411x8 };

inline PackedLayout packedLayoutOf(const PlanarFrame& planes) {
    const PlanarFormat& format = planes.format;
    if (format.bitDepth != 8 || planes.planes[0].step != 1 || planes.planes[1].step != 1 || planes.planes[2].step != 1) {
        return PackedLayout::kNone;
    }
    if (format.chroma == ChromaLayout::k420) return PackedLayout::k420x8;
    if (format.chroma == ChromaLayout::k411) return PackedLayout::k411x8;
    return PackedLayout::kNone;
}

// The samples a band decodes were just written by the thread that read the
// stream, often into another core's cache, which the hardware does not fetch
// ahead across: the rows of the group kPrefetchGroups on are asked for early.
constexpr std::int32_t kPrefetchGroups = 2;

inline void prefetchRow(const std::uint8_t* row, std::int32_t bytes) {
    for (std::int32_t b = 0; b < bytes; b += 64) _mm_prefetch(reinterpret_cast<const char*>(row + b), _MM_HINT_T0);
}

// The luma rows of a group (two in 4:2:0, one in 4:1:1) and its chroma row.
inline void prefetchGroup(const PlanarFrame& planes, std::int32_t group) {
    const PlanarFormat& format = planes.format;
    const std::int32_t factorY = format.chromaFactorY();
    const std::int32_t y = factorY * group;
    prefetchRow(planes.planes[0].data + y * planes.planes[0].stride, format.width);
    if (factorY == 2 && y + 1 < format.height) {
        prefetchRow(planes.planes[0].data + (y + 1) * planes.planes[0].stride, format.width);
    }
    prefetchRow(planes.planes[1].data + group * planes.planes[1].stride, format.chromaWidth());
    prefetchRow(planes.planes[2].data + group * planes.planes[2].stride, format.chromaWidth());
}

// The aprons of `rows` rows from y, once every tile's own columns are
// decoded: the last eight columns of the tile before, the first eight of the
// tile after (those that exist).
inline void copyAprons(const BandTiles& band, std::int32_t y, int rows, std::int32_t tiles) {
    for (std::int32_t tile = 0; tile < tiles; ++tile) {
        for (int r = 0; r < rows; ++r) {
            for (const BandTiles::Plane plane : {BandTiles::kSourceY, BandTiles::kSourceCb, BandTiles::kSourceCr}) {
                std::int16_t* own = band.at(tile, y + r, plane);
                if (tile > 0)
                    std::memcpy(own - BandTiles::kApron,
                                band.at(tile - 1, y + r, plane) + BandTiles::kTile - BandTiles::kApron,
                                BandTiles::kApron * sizeof *own);
                if (tile + 1 < tiles)
                    std::memcpy(own + BandTiles::kTile, band.at(tile + 1, y + r, plane), BandTiles::kApron * sizeof *own);
            }
        }
    }
}

// decodeIntoTiles with, for each group of rows,
//  - 4:2:0: decode420(upperCodes, lowerCodes, cbCodes, crCodes, band, y,
//    twoRows, width, luma, chroma), a pair of rows and their chroma row;
//  - 4:1:1: decode411(codes, cbCodes, crCodes, band, y, width, luma,
//    chroma), one row and its own chroma row.
template <auto decode420, auto decode411>
void decodeIntoTilesBy(const PlanarFrame& planes, const BandTiles& band) {
    const PackedLayout layout = packedLayoutOf(planes);
    if (layout == PackedLayout::kNone) {
        decodeIntoTiles(planes, band);
        return;
    }
    const PlanarFormat& format = planes.format;
    const PlaneCoding luma = lumaCoding(format.bitDepth, format.range);
    const PlaneCoding chroma = chromaCoding(format.bitDepth, format.range);
    const std::int32_t groups = rowGroupCount(format);
    for (std::int32_t group = 0; group < groups; ++group) {
        if (group + kPrefetchGroups < groups) prefetchGroup(planes, group + kPrefetchGroups);
        const std::uint8_t* cbCodes = planes.planes[1].data + group * planes.planes[1].stride;
        const std::uint8_t* crCodes = planes.planes[2].data + group * planes.planes[2].stride;
        if (layout == PackedLayout::k411x8) {
            decode411(planes.planes[0].data + group * planes.planes[0].stride, cbCodes, crCodes, band, group,
                      format.width, luma, chroma);
            continue;
        }
        const std::int32_t y = 2 * group;
        const bool twoRows = y + 1 < format.height;
        decode420(planes.planes[0].data + y * planes.planes[0].stride,
                  planes.planes[0].data + (twoRows ? y + 1 : y) * planes.planes[0].stride, cbCodes, crCodes, band, y,
                  twoRows, format.width, luma, chroma);
    }
}

// encodeFromPlanes with, for each group of rows,
//  - 4:2:0: encode420(pixels, y, width, upperCodes, lowerCodes, cbCodes,
//    crCodes, luma, chroma), a pair of rows (an odd height takes the
//    reference function);
//  - 4:1:1: encode411(pixels, y, width, codes, cbCodes, crCodes, luma,
//    chroma), one row.
template <auto encode420, auto encode411>
void encodeFromPlanesBy(const PixelPlanes& pixels, const PlanarFrame& planes) {
    const PlanarFormat& format = planes.format;
    const PackedLayout layout = packedLayoutOf(planes);
    if (layout == PackedLayout::kNone || (layout == PackedLayout::k420x8 && format.height % 2 != 0)) {
        encodeFromPlanes(pixels, planes);
        return;
    }
    const PlaneCoding luma = lumaCoding(format.bitDepth, format.range);
    const PlaneCoding chroma = chromaCoding(format.bitDepth, format.range);
    for (std::int32_t group = 0; group < rowGroupCount(format); ++group) {
        std::uint8_t* cbCodes = planes.planes[1].data + group * planes.planes[1].stride;
        std::uint8_t* crCodes = planes.planes[2].data + group * planes.planes[2].stride;
        if (layout == PackedLayout::k411x8) {
            encode411(pixels, group, format.width, planes.planes[0].data + group * planes.planes[0].stride, cbCodes,
                      crCodes, luma, chroma);
            continue;
        }
        std::uint8_t* upperCodes = planes.planes[0].data + 2 * group * planes.planes[0].stride;
        encode420(pixels, 2 * group, format.width, upperCodes, upperCodes + planes.planes[0].stride, cbCodes, crCodes,
                  luma, chroma);
    }
}

}  // namespace
}  // namespace zidizaz
