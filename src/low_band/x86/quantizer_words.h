// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Quantiser and dequantiser of several blocks in one step, in 16-bit lanes:
// a fast twin of quantizeMacroblock and dequantizeMacroblock
// (low_band/quantizer.cpp) at quantiser scale 1 for coefficients within
// [-16384, 16384], which is what the forward transform of dct_words.h gives
// (the caller sends others to the 32-bit form, quantizer_vectors.h). W is
// the 16-bit row type of dct_words.h. Where the form differs from the
// reference it is exact over that range (tests/checker checks every value):
//  - Weight 8: the level (16F + 4) / 8 is 2F for F >= 0 and 2F + 1 below,
//    and back, (level * 8) / 16, that is F and F + 1: F - (F >> 15).
//  - Weight 4095: the level (16F + 2047) / 4095 is, for every level that
//    does not saturate the same way as its neighbour, the quotient of
//    g = F + 128 by 256 truncated toward zero (level k covers F from
//    256k - 128 to 256k + 127, level -k from -256k - 383 to -256k - 128,
//    k = 1..8, and every level from 8 up and from -9 down saturates alike),
//    and back, (level * 4095) / 16 = 256 level - sign(level): the multiple
//    of 256 in |g|, less 1 unless it is 0, with the sign of g.
//  - Mismatch control needs only the parity of the block sum: the XOR of the
//    low bits of all 64 values (W::xorWithinBlocks gives it in lane 7 of each
//    block).

#include <cstdint>

#include "common/simd_inline.h"

namespace {

template <class W>
struct QuantizerWords {
    using V = typename W::V;

    // The range of coefficients this form takes.
    static constexpr std::int32_t kLargest = 16384;

    ZIDIZAZ_SIMD_INLINE static V fineRoundTrip(V f) { return W::clamp16(W::sub16(f, W::srai16(f, 15)), -2048, 2047); }

    ZIDIZAZ_SIMD_INLINE static V coarseRoundTrip(V f) {
        const V g = W::add16(f, W::set16(128));
        const V steps = W::and_(W::abs16(g), W::set16(static_cast<std::int16_t>(0xFF00)));
        return W::clamp16(W::withSignOf(W::subsU16(steps, W::set16(1)), g), -2048, 2047);
    }

    ZIDIZAZ_SIMD_INLINE static void roundTrip(V r[8]) {
        // Lanes of rows 0..2 at weight 8 (u + v <= 2, u being the lane), and
        // the DC coefficient, which is only saturated.
        static constexpr std::int16_t kFineLanes[3][8] = {
            {0, -1, -1, 0, 0, 0, 0, 0}, {-1, -1, 0, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0, 0, 0}};
        static constexpr std::int16_t kDcLane[8] = {-1, 0, 0, 0, 0, 0, 0, 0};
        static constexpr std::int16_t kLastLane[8] = {0, 0, 0, 0, 0, 0, 0, -1};
        // Rows 3..7 in the dead zone throughout (quantizer_vectors.h says why
        // [-128, 127] is enough): one test replaces their round trips.
        V offsetBits = W::set16(0);
        for (int v = 3; v < 8; ++v) offsetBits = W::or_(offsetBits, W::add16(r[v], W::set16(128)));
        const bool deadRows = W::allZero(W::and_(offsetBits, W::set16(~255)));
        for (int v = 0; v < 8; ++v) {
            if (v > 2 && deadRows) {
                r[v] = W::set16(0);
                continue;
            }
            const V coarse = coarseRoundTrip(r[v]);
            if (v > 2) {
                r[v] = coarse;
                continue;
            }
            V value = W::blend(W::everyBlock(kFineLanes[v]), fineRoundTrip(r[v]), coarse);
            if (v == 0) value = W::blend(W::everyBlock(kDcLane), W::clamp16(r[0], -2048, 2047), value);
            r[v] = value;
        }

        // Mismatch control on coefficient 63 (row 7, lane 7) of each block:
        // with an even sum an odd coefficient loses 1, an even one gains 1.
        V parity = r[0];
        for (int v = 1; v < 8; ++v) parity = W::xor_(parity, r[v]);
        const V one = W::set16(1);
        // -1 in lane 7 of a block whose sum is even, 0 where it is odd.
        const V sumIsEven = W::sub16(W::and_(W::xorWithinBlocks(parity), one), one);
        const V adjust = W::sub16(one, W::slli16(W::and_(r[7], one), 1));
        r[7] = W::add16(r[7], W::and_(W::and_(adjust, W::everyBlock(kLastLane)), sumIsEven));
    }
};

}  // namespace
