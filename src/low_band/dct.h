// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The integer 8x8 DCT pair: a separable Loeffler-Ligtenberg-Moschytz
// factorisation with twelve 13-bit fixed-point multipliers, rows first, then
// columns, in both directions. Results are bit-exact contracts: the rounding
// constants, the shift positions and the pass order all matter.

#include <cstdint>

namespace zidizaz {

// Samples (8-bit scale, no level shift) in, orthonormal-scale coefficients
// out, in place; index 8*v + u is vertical frequency v, horizontal u.
void forwardDct(std::int32_t* block);

// Coefficients in, samples limited to [-256, 255] out, in place.
void inverseDct(std::int32_t* block);

// Limits any 32-bit value to the 9-bit signed sample range [-256, 255].
constexpr std::int32_t clampSample(std::int32_t value) {
    return value < -256 ? -256 : (value > 255 ? 255 : value);
}

}  // namespace zidizaz
