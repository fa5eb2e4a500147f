// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The integer 8x8 DCT pair on eight block rows at once: the fast twin of
// forwardDct and inverseDct (low_band/dct.cpp), over an 8x32-bit row type R
// (common/x86/simd_sse2.h Sse2Row, common/x86/simd_avx2.h Avx2Row). Each
// one-dimensional pass runs on all eight rows (or, after a transpose, the
// columns) at once, so the arithmetic is the reference's lane by lane:
// 32-bit adds, subtracts and products that wrap, arithmetic shifts, the same
// rounding constants in the same places.
//
// The inverse transform always runs its kernel: the reference's shortcut for
// a row or column whose higher frequencies are zero gives exactly the
// kernel's values, because the dequantised coefficients lie in
// [-2048, 2047] and the first pass stays below 2^18. Blocks whose
// coefficients are zero in rows 3..6 and columns 3..6 (almost all, after the
// quantiser) take the same kernel with the zero terms left out
// (inversePassOuter).

#include <cstdint>

#include "low_band/dct_multipliers.h"
#include "common/simd_inline.h"

namespace {

template <class R>
struct DctVectors {
    using V = typename R::V;

    // The whole transforms of the blocks in eight rows: samples r[v] in,
    // coefficients r[v] (lane u) out, and back.
    ZIDIZAZ_SIMD_INLINE static void forward(V r[8]) {
        R::transpose(r);
        forwardPass<true>(r);
        R::transpose(r);
        forwardPass<false>(r);
    }
    ZIDIZAZ_SIMD_INLINE static void inverse(V r[8]) {
        const bool outer = onlyOuterFrequencies(r);
        R::transpose(r);
        if (outer) {
            inversePassOuter<true>(r);
            R::transpose(r);
            inversePassOuter<false>(r);
        } else {
            inversePass<true>(r);
            R::transpose(r);
            inversePass<false>(r);
        }
    }

    // Rows first (kRows), then, transposed, the columns.
    template <bool kRows>
    static void forwardPass(V x[8]) {
        const V a0 = R::add(x[0], x[7]), a1 = R::add(x[1], x[6]), a2 = R::add(x[2], x[5]), a3 = R::add(x[3], x[4]);
        const V b0 = R::sub(x[0], x[7]), b1 = R::sub(x[1], x[6]), b2 = R::sub(x[2], x[5]), b3 = R::sub(x[3], x[4]);

        const V e0 = R::add(a0, a3), e3 = R::sub(a0, a3), e1 = R::add(a1, a2), e2 = R::sub(a1, a2);
        const V d0 = R::add(e0, e1), d4 = R::sub(e0, e1);
        const V m = R::mul(R::add(e2, e3), zidizaz::kFix0_541196100);
        const V p2 = R::add(m, R::mul(e3, zidizaz::kFix0_765366865));
        const V p6 = R::sub(m, R::mul(e2, zidizaz::kFix1_847759065));

        const V z1 = R::add(b3, b0), z2 = R::add(b2, b1), z3 = R::add(b3, b1), z4 = R::add(b2, b0);
        const V z5 = R::mul(R::add(z3, z4), zidizaz::kFix1_175875602);
        const V mz1 = R::mul(z1, zidizaz::kFix0_899976223), mz2 = R::mul(z2, zidizaz::kFix2_562915447), mz3 = R::mul(z3, zidizaz::kFix1_961570560), mz4 = R::mul(z4, zidizaz::kFix0_390180644);
        const V p7 = R::add(R::sub(R::sub(R::mul(b3, zidizaz::kFix0_298631336), mz1), mz3), z5);
        const V p5 = R::add(R::sub(R::sub(R::mul(b2, zidizaz::kFix2_053119869), mz2), mz4), z5);
        const V p3 = R::add(R::sub(R::sub(R::mul(b1, zidizaz::kFix3_072711026), mz2), mz3), z5);
        const V p1 = R::add(R::sub(R::sub(R::mul(b0, zidizaz::kFix1_501321110), mz1), mz4), z5);

        if (kRows) {
            x[0] = R::slli(d0, 4);
            x[4] = R::slli(d4, 4);
            x[1] = R::srai(p1, 9);
            x[2] = R::srai(p2, 9);
            x[3] = R::srai(p3, 9);
            x[5] = R::srai(p5, 9);
            x[6] = R::srai(p6, 9);
            x[7] = R::srai(p7, 9);
        } else {
            const V half7 = R::set(64), half20 = R::set(524288);
            x[0] = R::srai(R::add(d0, half7), 7);
            x[4] = R::srai(R::add(d4, half7), 7);
            x[1] = R::srai(R::add(p1, half20), 20);
            x[2] = R::srai(R::add(p2, half20), 20);
            x[3] = R::srai(R::add(p3, half20), 20);
            x[5] = R::srai(R::add(p5, half20), 20);
            x[6] = R::srai(R::add(p6, half20), 20);
            x[7] = R::srai(R::add(p7, half20), 20);
        }
    }

    template <bool kRows>
    static void inversePass(V y[8]) {
        const V m = R::mul(R::add(y[2], y[6]), zidizaz::kFix0_541196100);
        const V c2 = R::sub(m, R::mul(y[6], zidizaz::kFix1_847759065));
        const V c3 = R::add(m, R::mul(y[2], zidizaz::kFix0_765366865));
        const V c0 = R::slli(R::add(y[0], y[4]), zidizaz::kDctMultiplierBits);
        const V c1 = R::slli(R::sub(y[0], y[4]), zidizaz::kDctMultiplierBits);
        const V f0 = R::add(c0, c3), f3 = R::sub(c0, c3), f1 = R::add(c1, c2), f2 = R::sub(c1, c2);

        const V z1 = R::add(y[7], y[1]), z2 = R::add(y[5], y[3]), z3 = R::add(y[7], y[3]), z4 = R::add(y[5], y[1]);
        const V z5 = R::mul(R::add(z3, z4), zidizaz::kFix1_175875602);
        const V mz1 = R::mul(z1, zidizaz::kFix0_899976223), mz2 = R::mul(z2, zidizaz::kFix2_562915447), mz3 = R::mul(z3, zidizaz::kFix1_961570560), mz4 = R::mul(z4, zidizaz::kFix0_390180644);
        const V g0 = R::add(R::sub(R::sub(R::mul(y[7], zidizaz::kFix0_298631336), mz1), mz3), z5);
        const V g1 = R::add(R::sub(R::sub(R::mul(y[5], zidizaz::kFix2_053119869), mz2), mz4), z5);
        const V g2 = R::add(R::sub(R::sub(R::mul(y[3], zidizaz::kFix3_072711026), mz2), mz3), z5);
        const V g3 = R::add(R::sub(R::sub(R::mul(y[1], zidizaz::kFix1_501321110), mz1), mz4), z5);

        const V q[8] = {R::add(f0, g3), R::add(f1, g2), R::add(f2, g1), R::add(f3, g0),
                        R::sub(f3, g0), R::sub(f2, g1), R::sub(f1, g2), R::sub(f0, g3)};
        descale<kRows>(y, q);
    }

    // After the quantiser almost every block keeps only its 3x3 lowest
    // frequencies and coefficient 63 (which mismatch control sets): true
    // when rows 3..6 and columns 3..6 of the coefficients (r[v], lane u) are
    // all zero. Then both passes of the inverse see inputs 3..6 zero: the
    // first because columns 3..6 are, the second because rows 3..6 are and
    // the first pass maps a zero row to a zero row.
    static bool onlyOuterFrequencies(const V r[8]) {
        // (Twice, for row types that hold the rows of two blocks.)
        alignas(64) static constexpr std::int32_t kMiddleLanes[16] = {0, 0, 0, -1, -1, -1, -1, 0,
                                                                      0, 0, 0, -1, -1, -1, -1, 0};
        const V middleRows = R::or_(R::or_(r[3], r[4]), R::or_(r[5], r[6]));
        const V outerRows = R::or_(R::or_(r[0], r[1]), R::or_(r[2], r[7]));
        return R::allZero(R::or_(middleRows, R::and_(outerRows, R::load(kMiddleLanes))));
    }

    // inversePass for inputs y[3..6] all zero: the same sums with the zero
    // terms left out (x + 0 and x - 0 are x in wrapping arithmetic, 0 * c is
    // 0), so the same bits with 8 products instead of 12.
    template <bool kRows>
    static void inversePassOuter(V y[8]) {
        const V m = R::mul(y[2], zidizaz::kFix0_541196100);
        const V c3 = R::add(m, R::mul(y[2], zidizaz::kFix0_765366865));
        const V c0 = R::slli(y[0], zidizaz::kDctMultiplierBits);
        const V f0 = R::add(c0, c3), f3 = R::sub(c0, c3), f1 = R::add(c0, m), f2 = R::sub(c0, m);

        const V z1 = R::add(y[7], y[1]);
        const V z5 = R::mul(z1, zidizaz::kFix1_175875602);
        const V mz1 = R::mul(z1, zidizaz::kFix0_899976223), mz3 = R::mul(y[7], zidizaz::kFix1_961570560), mz4 = R::mul(y[1], zidizaz::kFix0_390180644);
        const V g0 = R::add(R::sub(R::sub(R::mul(y[7], zidizaz::kFix0_298631336), mz1), mz3), z5);
        const V g1 = R::sub(z5, mz4);
        const V g2 = R::sub(z5, mz3);
        const V g3 = R::add(R::sub(R::sub(R::mul(y[1], zidizaz::kFix1_501321110), mz1), mz4), z5);

        const V q[8] = {R::add(f0, g3), R::add(f1, g2), R::add(f2, g1), R::add(f3, g0),
                        R::sub(f3, g0), R::sub(f2, g1), R::sub(f1, g2), R::sub(f0, g3)};
        descale<kRows>(y, q);
    }

private:
    template <bool kRows>
    static void descale(V y[8], const V q[8]) {
        if (kRows) {
            for (int k = 0; k < 8; ++k) y[k] = R::srai(q[k], 9);
        } else {
            const V half20 = R::set(524288);
            for (int k = 0; k < 8; ++k) y[k] = R::clamp(R::srai(R::add(q[k], half20), 20), -256, 255);
        }
    }
};

}  // namespace
