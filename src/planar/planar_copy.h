// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The filter's result at settings that change nothing (no high-band view, a
// threshold of 0 or less), made without converting: up to 12 bits every code
// comes back from the conversion round trip unchanged, so the planes are
// copied; a code above the depth's largest, which the conversion reads as the
// largest, is copied as the largest. Deeper samples lose their low bits on
// the way through and take the conversion.

#include <cstdint>

#include "planar/planar_format.h"

namespace zidizaz {

// Whether copyRowGroups gives what the conversion round trip gives.
bool roundTripIsCopy(const PlanarFormat& format);

// Row groups [firstGroup, endGroup) (planar/planar_conversion.h) of two
// frames of the same format; writes the destination's samples of those rows
// and nothing else.
void copyRowGroups(const PlanarFrame& source, const PlanarFrame& destination, std::int32_t firstGroup,
                   std::int32_t endGroup);

}  // namespace zidizaz
