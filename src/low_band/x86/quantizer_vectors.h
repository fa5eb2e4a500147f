// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Quantiser and dequantiser of one block in a single step, eight coefficient
// rows at once: the fast twin of quantizeMacroblock and dequantizeMacroblock
// (low_band/quantizer.cpp) at quantiser scale 1, over an 8x32-bit row type R.
// Where the form differs from the reference it is exact:
//  - Weight 8: 16F + 4 and the level times 8 wrap like the reference;
//    truncating division by 8 and 16 as a shift of the value plus
//    (divisor - 1) when negative.
//  - Weight 4095: every level beyond +-9 saturates to the same coefficient
//    after dequantisation (9 * 4095 / 16 > 2047), so t = 16F + 2047 is first
//    limited to [-36855, 36855] (= +-9 * 4095), where the single-precision
//    product t * (1/4095 rounded) truncates to exactly t / 4095 (tests/checker
//    checks every t of that range).
//  - Mismatch control needs only the parity of the block sum: the XOR of the
//    low bits of all 64 values (R::xorWithinBlocks gives it in every lane of
//    the block, for row types that hold the rows of more than one block).

#include <cstdint>

#include "common/simd_inline.h"

namespace {

template <class R>
struct QuantizerVectors {
    using V = typename R::V;

    // Truncating division by 2^n of a 32-bit value.
    static V divideByPowerOfTwo(V v, int n) { return R::srai(R::add(v, R::and_(R::srai(v, 31), R::set((1 << n) - 1))), n); }

    // Weight 8 (the six lowest frequencies): level (16F + 4) / 8, back as
    // (level * 8) / 16, saturated.
    static V fineRoundTrip(V f) {
        const V level = divideByPowerOfTwo(R::add(R::slli(f, 4), R::set(4)), 3);
        return R::clamp(divideByPowerOfTwo(R::slli(level, 3), 4), -2048, 2047);
    }

    // Weight 4095: level (16F + 2047) / 4095, back as (level * 4095) / 16, saturated.
    static V coarseRoundTrip(V f) {
        const V t = R::clamp(R::add(R::slli(f, 4), R::set(2047)), -36855, 36855);
        const V level = R::mulTruncFloat(t, 1.0f / 4095.0f);
        const V value = R::sub(R::slli(level, 12), level);
        return R::clamp(divideByPowerOfTwo(value, 4), -2048, 2047);
    }

    static void roundTrip(V r[8]) {
        // Lanes of rows 0..2 at weight 8 (u + v <= 2, u being the lane), and
        // the DC coefficient, which is only saturated.
        // (Each twice, for row types that hold the rows of two blocks.)
        alignas(64) static constexpr std::int32_t kFineLanes[3][16] = {
            {0, -1, -1, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0},
            {-1, -1, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0, 0},
            {-1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0}};
        alignas(64) static constexpr std::int32_t kDcLane[16] = {-1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0};
        // Rows 3..7 are weight 4095 throughout. In smooth blocks all their
        // coefficients lie in [-128, 127], inside the dead zone [-383, 127]
        // (level 0, back as 0): one test for the five rows then replaces
        // their round trips. (x + 128 has no bit above the lowest 8 set
        // exactly when x is in [-128, 127].)
        V offsetBits = R::set(0);
        for (int v = 3; v < 8; ++v) offsetBits = R::or_(offsetBits, R::add(r[v], R::set(128)));
        const bool deadRows = R::allZero(R::and_(offsetBits, R::set(~255)));
        for (int v = 0; v < 8; ++v) {
            if (v > 2 && deadRows) {
                r[v] = R::set(0);
                continue;
            }
            const V coarse = coarseRoundTrip(r[v]);
            if (v > 2) {
                r[v] = coarse;
                continue;
            }
            V value = R::blend(R::load(kFineLanes[v]), fineRoundTrip(r[v]), coarse);
            if (v == 0) value = R::blend(R::load(kDcLane), R::clamp(r[0], -2048, 2047), value);
            r[v] = value;
        }

        // Mismatch control on coefficient 63 (row 7, lane 7), without a
        // branch: with an even sum an odd coefficient loses 1, an even one
        // gains 1 (1 - 2 * (F63 & 1)); with an odd sum nothing changes.
        V parity = r[0];
        for (int v = 1; v < 8; ++v) parity = R::xor_(parity, r[v]);
        // -1 in the lanes of a block whose sum is even, 0 where it is odd.
        const V one = R::set(1);
        const V sumIsEven = R::sub(R::and_(R::xorWithinBlocks(parity), one), one);
        alignas(64) static constexpr std::int32_t kLastLane[16] = {0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, -1};
        const V adjust = R::sub(one, R::slli(R::and_(r[7], one), 1));
        r[7] = R::add(r[7], R::and_(R::and_(adjust, R::load(kLastLane)), sumIsEven));
    }
};

}  // namespace
