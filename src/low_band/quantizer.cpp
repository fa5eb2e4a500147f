// SPDX-License-Identifier: BSD-2-Clause
// Quantiser and dequantiser of the block round trip, in 32-bit arithmetic
// (wrapping, so out-of-range coefficients cannot hit undefined behaviour),
// with division truncating toward zero.
//
// Fast twins, quantiser and dequantiser in one step: low_band/x86/quantizer_vectors.h
// (32-bit lanes) and low_band/x86/quantizer_words.h (16-bit lanes).

#include "low_band/quantizer.h"

#include "common/wrapping_arithmetic.h"

namespace zidizaz {
namespace {

constexpr std::int32_t kFine = 8;       // the six lowest frequencies, u + v <= 2
constexpr std::int32_t kCoarse = 4095;  // everything else: only strong components survive

constexpr std::array<std::int32_t, kBlockValues> makeLowBandMatrix() {
    std::array<std::int32_t, kBlockValues> matrix{};
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) matrix[8 * v + u] = (u + v <= 2) ? kFine : kCoarse;
    return matrix;
}

constexpr std::int32_t kMaxCoefficient = 2047;
constexpr std::int32_t kMinCoefficient = -2048;
constexpr int kMismatchIndex = 63;

constexpr std::int32_t saturateCoefficient(std::int32_t value) {
    return value >= 2048 ? kMaxCoefficient : (value < -2048 ? kMinCoefficient : value);
}

}  // namespace

const std::array<std::int32_t, kBlockValues> kLowBandMatrix = makeLowBandMatrix();

// Indexed by (F63 & 1) + 2 * (sum & 1): with an even sum an odd F63 loses 1
// and an even one gains 1; with an odd sum F63 stays.
const std::array<std::int32_t, 4> kMismatchAdjust = {+1, -1, 0, 0};

void quantizeMacroblock(Macroblock& macroblock, std::int32_t quantizerScale) {
    for (int b = 0; b < kBlocksPerMacroblock; ++b) {
        std::int32_t* block = blockOf(macroblock, b);
        for (int k = 1; k < kBlockValues; ++k) {
            const std::int32_t divisor = wrapMul(quantizerScale, kLowBandMatrix[k]);
            // The half divisor is added whatever the sign: positive values round
            // to nearest, negative ones are pulled toward zero.
            block[k] = wrapAdd(wrapMul(16, block[k]), divisor >> 1) / divisor;
        }
    }
}

void dequantizeMacroblock(Macroblock& macroblock, std::int32_t quantizerScale) {
    for (int b = 0; b < kBlocksPerMacroblock; ++b) {
        std::int32_t* block = blockOf(macroblock, b);
        std::int32_t sum = 0;
        for (int k = 0; k < kBlockValues; ++k) {
            std::int32_t value = block[k];
            if (k != 0) value = wrapMul(wrapMul(value, kLowBandMatrix[k]), quantizerScale) / 16;
            value = saturateCoefficient(value);
            block[k] = value;
            sum = wrapAdd(sum, value);
        }
        std::int32_t& last = block[kMismatchIndex];
        last += kMismatchAdjust[(last & 1) + 2 * (sum & 1)];
    }
}

}  // namespace zidizaz
