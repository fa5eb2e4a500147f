// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The lossy step of the round trip. The weighting matrix keeps the six lowest
// frequencies of each block nearly exactly (weight 8) and lets higher ones
// through only when strong, in coarse steps of about 256 (weight 4095). The
// dequantiser reconstructs intra-style, saturates to [-2048, 2047] and applies
// mismatch control on coefficient 63. The DC coefficient is never scaled.

#include <array>
#include <cstdint>

#include "low_band/macroblock.h"

namespace zidizaz {

extern const std::array<std::int32_t, kBlockValues> kLowBandMatrix;
extern const std::array<std::int32_t, 4> kMismatchAdjust;

// Replaces coefficients 1..63 of each block by their levels (quantizerScale >= 1).
void quantizeMacroblock(Macroblock& macroblock, std::int32_t quantizerScale);

// Replaces the levels by reconstructed, saturated, mismatch-controlled coefficients.
void dequantizeMacroblock(Macroblock& macroblock, std::int32_t quantizerScale);

}  // namespace zidizaz
