// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Conversion between planar sample codes and the engine's working format
// (YcPixel: luma 0..4096, chroma about -2048..2048).
//
// One plane is described by a PlaneCoding: the code that maps to working value
// 0 and the span of codes that maps onto 4096. In:
//     working = round((code - zeroCode) * 4096 / codeSpan)
// out:
//     code = clamp(round(working * codeSpan / 4096) + zeroCode, 0, maxCode)
// both rounding half away from zero. Every span is at most 4096 codes per 4096
// working steps, so a code survives the round trip unchanged (for depths above
// 12 bits, whose spans are wider, it does not: they lose their low bits).
//
// Subsampled chroma: on the way in a chroma sample is repeated over the pixels
// it covers (2 x 2 in 4:2:0, 2 x 1 in 4:2:2, 4 x 1 in 4:1:1); on the way out
// the working values of those pixels are averaged and the average rounded
// once, straight to a code. Where a side is no multiple of the chroma's
// factor the last chroma column/row covers only the pixels that exist (one
// to three in 4:1:1), and its mean is theirs.
//
// The row functions work on one plane row at a time, so that faster or
// parallel versions can replace them row by row.

#include <cstdint>

#include "common/band_tiles.h"
#include "common/yc_pixel.h"
#include "planar/planar_format.h"

namespace zidizaz {

inline constexpr std::int32_t kWorkingScale = 4096;

struct PlaneCoding {
    int bytesPerSample = 1;
    std::int32_t zeroCode = 0;
    std::int32_t codeSpan = 1;
    std::int32_t maxCode = 255;
    // codeToWorking of every code 0..maxCode, when set: the row functions look
    // codes up instead of dividing. lumaCoding and chromaCoding set both tables
    // for the common depths (8, 10, 12 and 16 bits).
    const std::int16_t* decodeTable = nullptr;
    // workingToCode(w, 1) of every 16-bit working value w, at index w + 32768.
    const std::uint16_t* encodeTable = nullptr;
};

PlaneCoding lumaCoding(int bitDepth, ColourRange range);
PlaneCoding chromaCoding(int bitDepth, ColourRange range);

// round(numerator / denominator), halves away from zero; denominator > 0.
std::int64_t roundedDivide(std::int64_t numerator, std::int64_t denominator);

// A single code (codes above maxCode count as maxCode) and a single working value.
std::int16_t codeToWorking(std::int32_t code, const PlaneCoding& coding);
std::int32_t workingToCode(std::int64_t workingSum, std::int32_t count, const PlaneCoding& coding);

// The samples of one plane row: sample x starts at data + x * step bytes.
struct SampleRow {
    std::uint8_t* data = nullptr;
    std::ptrdiff_t step = 1;
};

// Luma row: `width` samples into / out of the y fields of `pixels`.
void decodeLumaRow(SampleRow samples, std::int32_t width, const PlaneCoding& coding, YcPixel* pixels);
void encodeLumaRow(const YcPixel* pixels, std::int32_t width, const PlaneCoding& coding, SampleRow samples);

// Chroma row: one row of Cb and Cr samples, each covering `factorX` pixels of
// a `width`-pixel row, into the cb and cr fields of `pixels`.
void decodeChromaRow(SampleRow cb, SampleRow cr, std::int32_t width, int factorX, const PlaneCoding& coding,
                     YcPixel* pixels);
// The inverse over `rowCount` (1 or 2) pixel rows, `rows[i]` each `width`
// pixels long: every chroma sample becomes the rounded mean of its pixels.
void encodeChromaRow(const YcPixel* const* rows, int rowCount, std::int32_t width, int factorX,
                     const PlaneCoding& coding, SampleRow cb, SampleRow cr);

// Row groups, for converting a frame on several threads: a group is the
// pixel rows that one chroma row covers (two for 4:2:0, else one), so groups
// convert independently of each other and write disjoint bytes. Converting
// any split of [0, rowGroupCount) gives the whole-frame result.
//
// `pixels` is a width x height YcPixel frame with row stride `pixelStride`.
// Mono pictures have chroma 0 inside and drop it outside.
std::int32_t rowGroupCount(const PlanarFormat& format);
void decodeRowGroups(const PlanarFrame& planes, YcPixel* pixels, std::int32_t pixelStride, std::int32_t firstGroup,
                     std::int32_t endGroup);
void encodeRowGroups(const YcPixel* pixels, std::int32_t pixelStride, const PlanarFrame& planes,
                     std::int32_t firstGroup, std::int32_t endGroup);

// The planar path of the fast levels (threads/band_pipeline.h), which never
// goes through YcPixels:
//  - decodeIntoTiles: the rows of `planes` (a band: its row 0 is the band's
//    first row, a row that starts a row group) into the source planes of
//    band tiles (common/band_tiles.h), each pixel into its tile and, near a
//    tile's edge, into the neighbour's apron; mono pictures get chroma 0.
//  - encodeFromPlanes: 16-bit planes of filtered pixels (row 0 for the rows'
//    row 0) into the rows of `planes`.
// The same values and codes as decodeRowGroups and encodeRowGroups of the
// same pixels.
void decodeIntoTiles(const PlanarFrame& planes, const BandTiles& band);
void encodeFromPlanes(const PixelPlanes& pixels, const PlanarFrame& planes);
// The working luma of every code of the format lies in [low, high].
void lumaBounds(const PlanarFormat& format, std::int32_t& low, std::int32_t& high);

// Whole frames packed back to back (PlanarFormat::frameBytes()), the pixels
// at stride width.
void decodeFrame(const PlanarFormat& format, const std::uint8_t* payload, YcPixel* pixels);
void encodeFrame(const PlanarFormat& format, const YcPixel* pixels, std::uint8_t* payload);

}  // namespace zidizaz
