// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The integer 8x8 DCT pair with 16-bit operands, the same row of several
// blocks in one vector (W: common/x86/simd_avx2.h Avx2BlockWords, two blocks,
// simd_avx512.h Avx512BlockWords, four): a fast twin of forwardDct and
// inverseDct (low_band/dct.cpp) for the inputs whose operands provably fit
// 16 bits, bit for bit the reference's results there; for the others the
// calls say no and the caller takes the 32-bit form (dct_vectors.h), so the
// bits are the same either way.
//
// Why 16-bit operands can be exact. The reference's sums wrap modulo 2^32,
// and every output of an eight-point kernel is, modulo 2^32, the sum over
// its inputs of one combined constant times the input (the kernel is linear
// and wrapping products distribute). The combined constants are below 2^14
// (kOdd and the even ones below, made from the multipliers at compile time),
// so a 16 x 16 -> 32-bit multiply-add (vpmaddwd: two exact products and
// their sum, below 2^31 for operands within +-32768) followed by 32-bit adds
// gives each sum exactly modulo 2^32, wraps included. What must hold is that
// the operands, the inputs of each pass and the butterflies formed in 16
// bits before the products, fit 16 bits:
//  - forward, rows: samples [-2048, 2047]; butterflies up to 4 of them
//    (e0..e3, D0 and D4 within [-16384, 16380]) fit.
//  - forward, columns: the row outputs. Lanes 0 and 4 (D0, D4) are kept
//    without their factor 16, which the column sums of those lanes take after
//    the products (a shift of the 32-bit sum, exact modulo 2^32); the other
//    outputs, P >> 9, are within [-16384, 16383] when no row of the block
//    spreads (largest minus smallest sample) by more than kMaxRowSpread,
//    because each P is a sum with combined constants that add up to zero, at
//    most spread x 30272 (P6) in magnitude, and 277 x 30272 < 2^23. Then
//    the first butterflies (a, b: two inputs) fit and the rest of the kernel
//    is products of them. Every block of nominal pixels passes (spread <= 256);
//    a wider row sends the vector to the 32-bit form.
//  - inverse, rows: coefficients [-2048, 2047], multiplied without butterflies.
//  - inverse, columns: the row outputs Q >> 9, which fit when within
//    [-32766, 32766]: this is tested on the outputs (a DC of 2047 alone gives
//    32752; brighter blocks with strong detail can leave the range, and go
//    to the 32-bit form).
// The coefficients fit 16 bits too, in either form: those of rows 0 and 4
// are sums of eight first-pass values over 128, at most 16384 in magnitude
// (lanes 0 and 4: 8 x 16 x 16384 / 128; the others: 8 x 2^18 / 128, the
// first pass's other outputs staying below 2^18 for samples within
// [-2048, 2047]), the others lie within [-2048, 2047]; so the quantiser
// (quantizer_words.h) takes them as they are.
//
// The inverse keeps the sparse form of dct_vectors.h: blocks whose
// coefficients are zero in rows 3..6 and columns 3..6 take both passes with
// those inputs left out (half the products).

#include <cstdint>

#include "low_band/dct_multipliers.h"
#include "common/simd_inline.h"

namespace {

// The combined constants of the kernels' products, made by running the
// multiplier steps of each kernel on one unit input at a time (in int, which
// these small values never leave).
namespace dct_words {

constexpr int k0_298 = static_cast<int>(zidizaz::kFix0_298631336);
constexpr int k0_390 = static_cast<int>(zidizaz::kFix0_390180644);
constexpr int k0_541 = static_cast<int>(zidizaz::kFix0_541196100);
constexpr int k0_765 = static_cast<int>(zidizaz::kFix0_765366865);
constexpr int k0_899 = static_cast<int>(zidizaz::kFix0_899976223);
constexpr int k1_175 = static_cast<int>(zidizaz::kFix1_175875602);
constexpr int k1_501 = static_cast<int>(zidizaz::kFix1_501321110);
constexpr int k1_847 = static_cast<int>(zidizaz::kFix1_847759065);
constexpr int k1_961 = static_cast<int>(zidizaz::kFix1_961570560);
constexpr int k2_053 = static_cast<int>(zidizaz::kFix2_053119869);
constexpr int k2_562 = static_cast<int>(zidizaz::kFix2_562915447);
constexpr int k3_072 = static_cast<int>(zidizaz::kFix3_072711026);

// The odd part, shared by both kernels: forward P1, P3, P5, P7 from b0..b3,
// and inverse g3, g2, g1, g0 from y1, y3, y5, y7 (the same steps).
struct OddSums {
    int s[4];
};
constexpr OddSums oddPart(int b0, int b1, int b2, int b3) {
    const int z1 = b3 + b0, z2 = b2 + b1, z3 = b3 + b1, z4 = b2 + b0;
    const int z5 = (z3 + z4) * k1_175;
    return OddSums{{b0 * k1_501 - z1 * k0_899 - z4 * k0_390 + z5, b1 * k3_072 - z2 * k2_562 - z3 * k1_961 + z5,
                    b2 * k2_053 - z2 * k2_562 - z4 * k0_390 + z5, b3 * k0_298 - z1 * k0_899 - z3 * k1_961 + z5}};
}
struct OddTable {
    int c[4][4];  // [output][input]
};
constexpr OddTable makeOdd() {
    OddTable t{};
    for (int j = 0; j < 4; ++j) {
        const OddSums unit = oddPart(j == 0, j == 1, j == 2, j == 3);
        for (int k = 0; k < 4; ++k) t.c[k][j] = unit.s[k];
    }
    return t;
}
inline constexpr OddTable kOdd = makeOdd();

// Forward even part: P2 and P6 from e2 and e3.
constexpr int p2(int e2, int e3) { return (e2 + e3) * k0_541 + e3 * k0_765; }
constexpr int p6(int e2, int e3) { return (e2 + e3) * k0_541 - e2 * k1_847; }
// Inverse even part: c3 (from y2, y6) is what f0 and f3 add to and take
// from c0, c2 what f1 and f2 add to and take from c1.
constexpr int c3(int y2, int y6) { return (y2 + y6) * k0_541 + y2 * k0_765; }
constexpr int c2(int y2, int y6) { return (y2 + y6) * k0_541 - y6 * k1_847; }
inline constexpr int kUnit = 1 << zidizaz::kDctMultiplierBits;  // c0 = (y0 + y4) * kUnit, c1 = (y0 - y4) * kUnit

constexpr bool fitsWord(int v) { return v >= -32768 && v <= 32767; }
constexpr bool allFitWords() {
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            if (!fitsWord(kOdd.c[k][j])) return false;
    return fitsWord(p2(1, 0)) && fitsWord(p2(0, 1)) && fitsWord(p6(1, 0)) && fitsWord(p6(0, 1)) &&
           fitsWord(c3(1, 0)) && fitsWord(c3(0, 1)) && fitsWord(c2(1, 0)) && fitsWord(c2(0, 1)) && fitsWord(kUnit);
}
static_assert(allFitWords(), "a combined DCT constant does not fit 16 bits: split it into two products");

}  // namespace dct_words

template <class W>
struct DctWords {
    using V = typename W::V;

    // The widest row (largest minus smallest sample) that the forward
    // transform takes with 16-bit operands (see above).
    static constexpr std::int16_t kMaxRowSpread = 277;
    // The largest magnitude of the inverse's first-pass outputs that its
    // column pass takes as 16-bit operands (a saturated pack gives 32767 or
    // -32768, so those and -32767 go to the 32-bit form).
    static constexpr std::int16_t kMaxInverseRowOutput = 32766;

    // Samples in [-2048, 2047], block rows r[v], in; coefficients r[v] (lane
    // u) out. False, with r untouched, when a row spreads too far.
    ZIDIZAZ_SIMD_INLINE static bool forward(V r[8]) {
        V x[8];
        for (int k = 0; k < 8; ++k) x[k] = r[k];
        W::transpose(x);
        // After the transpose lane i of every x[k] is row i: its spread.
        V high = x[0], low = x[0];
        for (int k = 1; k < 8; ++k) high = W::max16(high, x[k]), low = W::min16(low, x[k]);
        if (!W::allZero(W::subsU16(W::sub16(high, low), W::set16(kMaxRowSpread)))) return false;
        forwardRows(x);
        W::transpose(x);
        forwardColumns(x);
        for (int k = 0; k < 8; ++k) r[k] = x[k];
        return true;
    }

    // Coefficients in [-2048, 2047], r[v] (lane u), in; samples, block rows
    // r[v], out. False, with r untouched, when the first pass leaves the
    // range of the second.
    ZIDIZAZ_SIMD_INLINE static bool inverse(V r[8]) {
        const bool outer = onlyOuterFrequencies(r);
        V y[8];
        for (int k = 0; k < 8; ++k) y[k] = r[k];
        W::transpose(y);
        if (outer)
            inverseOuter<true>(y);
        else
            inverseFull<true>(y);
        V largest = W::abs16(y[0]);
        for (int k = 1; k < 8; ++k) largest = W::maxU16(largest, W::abs16(y[k]));
        if (!W::allZero(W::subsU16(largest, W::set16(kMaxInverseRowOutput)))) return false;
        W::transpose(y);
        if (outer)
            inverseOuter<false>(y);
        else
            inverseFull<false>(y);
        for (int k = 0; k < 8; ++k) r[k] = y[k];
        return true;
    }

    // True when rows 3..6 and columns 3..6 of the coefficients (r[v], lane
    // u) are zero in every block of the vector (dct_vectors.h says why both
    // passes then see inputs 3..6 zero).
    ZIDIZAZ_SIMD_INLINE static bool onlyOuterFrequencies(const V r[8]) {
        static constexpr std::int16_t kMiddleLanes[8] = {0, 0, 0, -1, -1, -1, -1, 0};
        const V middleRows = W::or_(W::or_(r[3], r[4]), W::or_(r[5], r[6]));
        const V outerRows = W::or_(W::or_(r[0], r[1]), W::or_(r[2], r[7]));
        return W::allZero(W::or_(middleRows, W::and_(outerRows, W::everyBlock(kMiddleLanes))));
    }

private:
    // The 32-bit results of a multiply-add: lanes 0..3 of each block's
    // eight (lo) and lanes 4..7 (hi), as unpacklo and unpackhi pair them.
    struct Sums {
        V lo, hi;
    };
    // Two 16-bit vectors, lane by lane side by side for the multiply-add.
    struct Pairs {
        V lo, hi;
    };
    ZIDIZAZ_SIMD_INLINE static Pairs interleave(V first, V second) {
        return Pairs{W::unpacklo16(first, second), W::unpackhi16(first, second)};
    }
    // first * c0 + second * c1 in every 32-bit lane.
    ZIDIZAZ_SIMD_INLINE static V constants(int c0, int c1) {
        return W::set32(static_cast<std::int32_t>((static_cast<std::uint32_t>(c1) << 16) |
                                                  (static_cast<std::uint32_t>(c0) & 0xFFFFu)));
    }
    ZIDIZAZ_SIMD_INLINE static Sums dot(const Pairs& p, V c) { return Sums{W::madd(p.lo, c), W::madd(p.hi, c)}; }
    ZIDIZAZ_SIMD_INLINE static Sums dot(const Pairs& p, V c, const Pairs& q, V d) {
        return Sums{W::add32(W::madd(p.lo, c), W::madd(q.lo, d)), W::add32(W::madd(p.hi, c), W::madd(q.hi, d))};
    }
    ZIDIZAZ_SIMD_INLINE static Sums plus(const Sums& a, const Sums& b) {
        return Sums{W::add32(a.lo, b.lo), W::add32(a.hi, b.hi)};
    }
    ZIDIZAZ_SIMD_INLINE static Sums minus(const Sums& a, const Sums& b) {
        return Sums{W::sub32(a.lo, b.lo), W::sub32(a.hi, b.hi)};
    }
    // (sum + rounding) >> shift, packed back to 16 bits in lane order.
    ZIDIZAZ_SIMD_INLINE static V descale(const Sums& s, std::int32_t rounding, int shift) {
        if (rounding == 0) return W::packs32(W::srai32(s.lo, shift), W::srai32(s.hi, shift));
        const V r = W::set32(rounding);
        return W::packs32(W::srai32(W::add32(s.lo, r), shift), W::srai32(W::add32(s.hi, r), shift));
    }

    // The odd outputs (forward P1, P3, P5, P7 or inverse g3, g2, g1, g0) from
    // inputs 0 and 1 (p) and 2 and 3 (q) of the odd part.
    ZIDIZAZ_SIMD_INLINE static Sums odd(int k, const Pairs& p, const Pairs& q) {
        using dct_words::kOdd;
        return dot(p, constants(kOdd.c[k][0], kOdd.c[k][1]), q, constants(kOdd.c[k][2], kOdd.c[k][3]));
    }

    // Rows of samples (after the transpose x[k] holds column k, lane i row
    // i): D0 and D4 as they are, the other outputs P >> 9.
    ZIDIZAZ_SIMD_INLINE static void forwardRows(V x[8]) {
        using namespace dct_words;
        const V a0 = W::add16(x[0], x[7]), a1 = W::add16(x[1], x[6]), a2 = W::add16(x[2], x[5]), a3 = W::add16(x[3], x[4]);
        const V b0 = W::sub16(x[0], x[7]), b1 = W::sub16(x[1], x[6]), b2 = W::sub16(x[2], x[5]), b3 = W::sub16(x[3], x[4]);
        const V e0 = W::add16(a0, a3), e3 = W::sub16(a0, a3), e1 = W::add16(a1, a2), e2 = W::sub16(a1, a2);
        x[0] = W::add16(e0, e1);
        x[4] = W::sub16(e0, e1);
        const Pairs e23 = interleave(e2, e3);
        x[2] = descale(dot(e23, constants(p2(1, 0), p2(0, 1))), 0, 9);
        x[6] = descale(dot(e23, constants(p6(1, 0), p6(0, 1))), 0, 9);
        const Pairs b01 = interleave(b0, b1), b23 = interleave(b2, b3);
        x[1] = descale(odd(0, b01, b23), 0, 9);
        x[3] = descale(odd(1, b01, b23), 0, 9);
        x[5] = descale(odd(2, b01, b23), 0, 9);
        x[7] = descale(odd(3, b01, b23), 0, 9);
    }

    // Columns of the row outputs (x[v] row v, lane u column u), into
    // coefficients. The sums of lanes 0 and 4, whose inputs are D0 and D4
    // without their factor 16, take it before the descaling: in both halves
    // of the sums that is 32-bit lane 0 of each block.
    ZIDIZAZ_SIMD_INLINE static void forwardColumns(V x[8]) {
        using namespace dct_words;
        const V a0 = W::add16(x[0], x[7]), a1 = W::add16(x[1], x[6]), a2 = W::add16(x[2], x[5]), a3 = W::add16(x[3], x[4]);
        const V b0 = W::sub16(x[0], x[7]), b1 = W::sub16(x[1], x[6]), b2 = W::sub16(x[2], x[5]), b3 = W::sub16(x[3], x[4]);
        // e0 = a0 + a3, e3 = a0 - a3, e1 = a1 + a2, e2 = a1 - a2 would leave
        // 16 bits: the even outputs are products of the a's.
        const Pairs a03 = interleave(a0, a3), a12 = interleave(a1, a2);
        const V ones = constants(1, 1);
        const Sums e0 = dot(a03, ones), e1 = dot(a12, ones);
        const Pairs b01 = interleave(b0, b1), b23 = interleave(b2, b3);
        Sums out[8];
        out[0] = plus(e0, e1);
        out[4] = minus(e0, e1);
        // P = e2 * c(e2) + e3 * c(e3) = a0 c(e3) - a3 c(e3) + a1 c(e2) - a2 c(e2).
        out[2] = dot(a03, constants(p2(0, 1), -p2(0, 1)), a12, constants(p2(1, 0), -p2(1, 0)));
        out[6] = dot(a03, constants(p6(0, 1), -p6(0, 1)), a12, constants(p6(1, 0), -p6(1, 0)));
        out[1] = odd(0, b01, b23);
        out[3] = odd(1, b01, b23);
        out[5] = odd(2, b01, b23);
        out[7] = odd(3, b01, b23);
        static constexpr std::int16_t kScaleLane0[8] = {4, 0, 0, 0, 0, 0, 0, 0};
        const V scale = W::everyBlock(kScaleLane0);
        for (int k = 0; k < 8; ++k) {
            const Sums scaled{W::sllv32(out[k].lo, scale), W::sllv32(out[k].hi, scale)};
            x[k] = (k == 0 || k == 4) ? descale(scaled, 64, 7) : descale(scaled, 524288, 20);
        }
    }

    // The eight outputs Q from the even sums f and the odd sums g.
    template <bool kRows>
    ZIDIZAZ_SIMD_INLINE static void inverseOutputs(V y[8], const Sums f[4], const Sums g[4]) {
        const Sums q[8] = {plus(f[0], g[3]),  plus(f[1], g[2]),  plus(f[2], g[1]),  plus(f[3], g[0]),
                           minus(f[3], g[0]), minus(f[2], g[1]), minus(f[1], g[2]), minus(f[0], g[3])};
        for (int k = 0; k < 8; ++k) {
            if (kRows) {
                y[k] = descale(q[k], 0, 9);
            } else {
                // Within [-2048, 2047] after the shift: the pack is exact.
                y[k] = W::clamp16(descale(q[k], 524288, 20), -256, 255);
            }
        }
    }

    template <bool kRows>
    ZIDIZAZ_SIMD_INLINE static void inverseFull(V y[8]) {
        using namespace dct_words;
        const Pairs y04 = interleave(y[0], y[4]), y26 = interleave(y[2], y[6]);
        const Pairs y13 = interleave(y[1], y[3]), y57 = interleave(y[5], y[7]);
        const Sums c0 = dot(y04, constants(kUnit, kUnit)), c1 = dot(y04, constants(kUnit, -kUnit));
        const Sums c3s = dot(y26, constants(c3(1, 0), c3(0, 1))), c2s = dot(y26, constants(c2(1, 0), c2(0, 1)));
        const Sums f[4] = {plus(c0, c3s), plus(c1, c2s), minus(c1, c2s), minus(c0, c3s)};
        const Sums g[4] = {odd(3, y13, y57), odd(2, y13, y57), odd(1, y13, y57), odd(0, y13, y57)};
        inverseOutputs<kRows>(y, f, g);
    }

    // inverseFull for y[3..6] all zero: f from y0 and y2, g from y1 and y7.
    template <bool kRows>
    ZIDIZAZ_SIMD_INLINE static void inverseOuter(V y[8]) {
        using namespace dct_words;
        const Pairs y02 = interleave(y[0], y[2]), y17 = interleave(y[1], y[7]);
        const Sums f[4] = {dot(y02, constants(kUnit, c3(1, 0))), dot(y02, constants(kUnit, c2(1, 0))),
                           dot(y02, constants(kUnit, -c2(1, 0))), dot(y02, constants(kUnit, -c3(1, 0)))};
        Sums g[4];
        for (int k = 0; k < 4; ++k) g[3 - k] = dot(y17, constants(kOdd.c[k][0], kOdd.c[k][3]));
        inverseOutputs<kRows>(y, f, g);
    }
};

}  // namespace
