// SPDX-License-Identifier: BSD-2-Clause
#include "planar/planar_copy.h"

#include <algorithm>
#include <cstring>

#include "planar/planar_conversion.h"

namespace zidizaz {
namespace {

// Copies row groups without converting: copyRowGroups turns group numbers into rows of each plane,
// and copyRow moves one row's samples, limiting those deeper than 8 bits to the depth's largest
// code. Sizes come from the source's format alone, so the destination must match it. Disjoint
// group ranges write disjoint rows.
void copyRow(const std::uint8_t* from, std::ptrdiff_t fromStep, std::uint8_t* to, std::ptrdiff_t toStep,
             std::int32_t count, const PlanarFormat& format) {
    if (format.bitDepth <= 8) {
        if (fromStep == 1 && toStep == 1) {
            std::memcpy(to, from, static_cast<std::size_t>(count));
            return;
        }
        for (std::int32_t i = 0; i < count; ++i) to[i * toStep] = from[i * fromStep];
        return;
    }
    // At 10 bits this is 1023, so a stored word of 1500 is copied as 1023.
    const auto largest = static_cast<std::uint16_t>((1u << format.bitDepth) - 1);
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint16_t word;
        // Steps count bytes, so a word may be unaligned; memcpy allows that.
        std::memcpy(&word, from + i * fromStep, sizeof word);
        word = std::min(word, largest);
        std::memcpy(to + i * toStep, &word, sizeof word);
    }
}

}  // namespace

bool roundTripIsCopy(const PlanarFormat& format) { return format.bitDepth <= 12; }

void copyRowGroups(const PlanarFrame& source, const PlanarFrame& destination, std::int32_t firstGroup,
                   std::int32_t endGroup) {
    const PlanarFormat& format = source.format;
    const std::int32_t factorY = format.chromaFactorY();
    for (int plane = 0; plane < format.planeCount(); ++plane) {
        // A group is factorY luma rows and one chroma row.
        const std::int32_t rowsPerGroup = plane == 0 ? factorY : 1;
        const std::int32_t firstRow = firstGroup * rowsPerGroup;
        // In 4:2:0 with height 5, group 2 would span luma rows 4 and 5; the limit leaves row 4.
        const std::int32_t endRow = std::min(format.planeHeight(plane), endGroup * rowsPerGroup);
        const PlaneView& from = source.planes[plane];
        const PlaneView& to = destination.planes[plane];
        for (std::int32_t y = firstRow; y < endRow; ++y) {
            copyRow(from.data + y * from.stride, from.step, to.data + y * to.stride, to.step, format.planeWidth(plane),
                    format);
        }
    }
}

}  // namespace zidizaz
