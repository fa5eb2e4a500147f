// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The twelve fixed-point multipliers of the integer 8x8 DCT pair, shared by
// the reference (low_band/dct.cpp) and its vector twin (low_band/x86/dct_vectors.h).
// Each is its real factor times 2^13 = 8192, truncated (not rounded); the
// name gives the factor. The transforms are bit-exact contracts, so these are
// the values, not approximations to be improved. They are unsigned because
// the reference's sums are wrapping 32-bit arithmetic (all below 2^15, so the
// vector twin takes them as signed lanes unchanged).

#include <cstdint>

namespace zidizaz {

// The scale of the multipliers: 13 fraction bits.
inline constexpr int kDctMultiplierBits = 13;

inline constexpr std::uint32_t kFix0_298631336 = 2446;   // sqrt2 * (-cos(pi/16) + cos(3pi/16) + cos(5pi/16) - cos(7pi/16))
inline constexpr std::uint32_t kFix0_390180644 = 3196;   // sqrt2 * (cos(3pi/16) - cos(5pi/16))
inline constexpr std::uint32_t kFix0_541196100 = 4433;   // sqrt2 * cos(6pi/16)
inline constexpr std::uint32_t kFix0_765366865 = 6269;   // sqrt2 * (cos(2pi/16) - cos(6pi/16))
inline constexpr std::uint32_t kFix0_899976223 = 7372;   // sqrt2 * (cos(3pi/16) - cos(7pi/16))
inline constexpr std::uint32_t kFix1_175875602 = 9632;   // sqrt2 * cos(3pi/16)
inline constexpr std::uint32_t kFix1_501321110 = 12298;  // sqrt2 * (cos(pi/16) + cos(3pi/16) - cos(5pi/16) - cos(7pi/16))
inline constexpr std::uint32_t kFix1_847759065 = 15136;  // sqrt2 * (cos(2pi/16) + cos(6pi/16))
inline constexpr std::uint32_t kFix1_961570560 = 16069;  // sqrt2 * (cos(3pi/16) + cos(5pi/16))
inline constexpr std::uint32_t kFix2_053119869 = 16819;  // sqrt2 * (cos(pi/16) + cos(3pi/16) - cos(5pi/16) + cos(7pi/16))
inline constexpr std::uint32_t kFix2_562915447 = 20995;  // sqrt2 * (cos(pi/16) + cos(3pi/16))
inline constexpr std::uint32_t kFix3_072711026 = 25171;  // sqrt2 * (cos(pi/16) + cos(3pi/16) + cos(5pi/16) - cos(7pi/16))

}  // namespace zidizaz
