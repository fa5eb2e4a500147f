// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// SSE2 vector operations for the fast kernels: eight 16-bit or four 32-bit
// lanes in one register. Include only from kernel source files. Everything
// here is in an anonymous namespace on purpose: each kernel file is compiled
// for one instruction set, and nothing built with wider instructions may be
// shared with (and picked by the linker for) code that runs on any processor.
//
// Pixel rows are interleaved (y, cb, cr); the kernels work on planes, so the
// conversions between the two are here too.

#include <emmintrin.h>

#include <cstdint>

#include "common/simd_inline.h"
#include "common/yc_pixel.h"

namespace {

// Eight interleaved pixels to three planes; reads exactly their 48 bytes.
ZIDIZAZ_SIMD_INLINE inline void loadPixels8(const zidizaz::YcPixel* p, __m128i& y, __m128i& cb, __m128i& cr) {
    auto at = [p](int i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)); };
    // The last pixel is read from 2 bytes before it, so nothing after the
    // eighth pixel is touched.
    const __m128i last = _mm_srli_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(p + 7) - 2)), 16);
    const __m128i q0 = _mm_unpacklo_epi64(at(0), at(1));  // y0 c0 r0 . y1 c1 r1 .
    const __m128i q1 = _mm_unpacklo_epi64(at(2), at(3));
    const __m128i q2 = _mm_unpacklo_epi64(at(4), at(5));
    const __m128i q3 = _mm_unpacklo_epi64(at(6), last);
    const __m128i t0 = _mm_unpacklo_epi16(q0, q1);  // y0 y2 c0 c2 r0 r2 . .
    const __m128i t1 = _mm_unpackhi_epi16(q0, q1);  // y1 y3 c1 c3 r1 r3 . .
    const __m128i t2 = _mm_unpacklo_epi16(q2, q3);
    const __m128i t3 = _mm_unpackhi_epi16(q2, q3);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1);  // y0 y1 y2 y3 c0 c1 c2 c3
    const __m128i u1 = _mm_unpackhi_epi16(t0, t1);  // r0 r1 r2 r3 . . . .
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3);
    const __m128i u3 = _mm_unpackhi_epi16(t2, t3);
    y = _mm_unpacklo_epi64(u0, u2);
    cb = _mm_unpackhi_epi64(u0, u2);
    cr = _mm_unpacklo_epi64(u1, u3);
}

// Three planes to `count` (1..8) interleaved pixels. Pixels are written in
// order with 8-byte stores whose last 2 bytes fall on the next pixel, which
// the next store overwrites; the last pixel gets an exact 6-byte store unless
// `spareAfter` says the pixel after it is written later anyway.
ZIDIZAZ_SIMD_INLINE inline void storePixels8(zidizaz::YcPixel* p, __m128i y, __m128i cb, __m128i cr, int count, bool spareAfter) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ycLo = _mm_unpacklo_epi16(y, cb);
    const __m128i ycHi = _mm_unpackhi_epi16(y, cb);
    const __m128i rLo = _mm_unpacklo_epi16(cr, zero);
    const __m128i rHi = _mm_unpackhi_epi16(cr, zero);
    const __m128i pairs[4] = {_mm_unpacklo_epi32(ycLo, rLo), _mm_unpackhi_epi32(ycLo, rLo),
                              _mm_unpacklo_epi32(ycHi, rHi), _mm_unpackhi_epi32(ycHi, rHi)};
    const int wide = spareAfter ? count : count - 1;
    for (int i = 0; i < wide; ++i) {
        const __m128i pair = pairs[i >> 1];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + i), (i & 1) ? _mm_unpackhi_epi64(pair, pair) : pair);
    }
    if (!spareAfter) {
        const int i = count - 1;
        const __m128i pair = pairs[i >> 1];
        const __m128i pixel = (i & 1) ? _mm_unpackhi_epi64(pair, pair) : pair;
        const std::int32_t yc = _mm_cvtsi128_si32(pixel);
        p[i].y = static_cast<std::int16_t>(yc);
        p[i].cb = static_cast<std::int16_t>(yc >> 16);
        p[i].cr = static_cast<std::int16_t>(_mm_extract_epi16(pixel, 2));
    }
}

struct Sse2 {
    using I = __m128i;
    static constexpr int kLanes16 = 8;

    ZIDIZAZ_SIMD_INLINE static void loadPixels(const zidizaz::YcPixel* p, I& y, I& cb, I& cr) { loadPixels8(p, y, cb, cr); }
    ZIDIZAZ_SIMD_INLINE static void storePixels(zidizaz::YcPixel* p, I y, I cb, I cr, bool spareAfter) {
        storePixels8(p, y, cb, cr, 8, spareAfter);
    }

    // Whole groups of kLanes16 interleaved pixels (48 bytes), exactly.
    ZIDIZAZ_SIMD_INLINE static void copyPixels(const zidizaz::YcPixel* from, zidizaz::YcPixel* to) {
        const __m128i* x = reinterpret_cast<const __m128i*>(from);
        __m128i* out = reinterpret_cast<__m128i*>(to);
        for (int w = 0; w < 3; ++w) _mm_storeu_si128(out + w, _mm_loadu_si128(x + w));
    }
    ZIDIZAZ_SIMD_INLINE static I loadLuma(const zidizaz::YcPixel* p) {
        I y, cb, cr;
        loadPixels8(p, y, cb, cr);
        return y;
    }
    ZIDIZAZ_SIMD_INLINE static void prefetch(const char* p) { _mm_prefetch(p, _MM_HINT_T0); }
    ZIDIZAZ_SIMD_INLINE static I zero() { return _mm_setzero_si128(); }
    ZIDIZAZ_SIMD_INLINE static I set16(std::int16_t v) { return _mm_set1_epi16(v); }
    ZIDIZAZ_SIMD_INLINE static I set32(std::int32_t v) { return _mm_set1_epi32(v); }
    ZIDIZAZ_SIMD_INLINE static I laneIndex16() { return _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7); }
    ZIDIZAZ_SIMD_INLINE static I load(const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    // Four values from p, each twice: (p0, p0, p1, p1, p2, p2, p3, p3).
    ZIDIZAZ_SIMD_INLINE static I loadDoubled(const std::int16_t* p) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_unpacklo_epi16(v, v);
    }
    ZIDIZAZ_SIMD_INLINE static void store(std::int16_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

    ZIDIZAZ_SIMD_INLINE static I add16(I a, I b) { return _mm_add_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I sub16(I a, I b) { return _mm_sub_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I mullo16(I a, I b) { return _mm_mullo_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I addsI16(I a, I b) { return _mm_adds_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I subsI16(I a, I b) { return _mm_subs_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I subsU16(I a, I b) { return _mm_subs_epu16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I cmpeq16(I a, I b) { return _mm_cmpeq_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I cmpgt16(I a, I b) { return _mm_cmpgt_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I min16(I a, I b) { return _mm_min_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I max16(I a, I b) { return _mm_max_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I srai16(I a, int n) { return _mm_srai_epi16(a, n); }
    ZIDIZAZ_SIMD_INLINE static I unpacklo16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I unpackhi16(I a, I b) { return _mm_unpackhi_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I madd(I a, I b) { return _mm_madd_epi16(a, b); }
    // sum + madd(a, b).
    ZIDIZAZ_SIMD_INLINE static I maddAdd(I sum, I a, I b) { return add32(sum, madd(a, b)); }
    // `value` in the lanes where `test` is zero, 0 elsewhere.
    ZIDIZAZ_SIMD_INLINE static I whereZero(I test, I value) { return and_(cmpeq16(test, zero()), value); }
    // The smoother's lanes whose run goes on (smoother_run_lengths.h), kept
    // as a vector whose stopped lanes are non-zero.
    using Going = I;
    ZIDIZAZ_SIMD_INLINE static Going allGoing() { return zero(); }
    // `going` less the lanes where a > b (unsigned), where `lanes` is set,
    // where a > b (signed).
    ZIDIZAZ_SIMD_INLINE static Going stopAbove(Going going, I a, I b) { return or_(going, subsU16(a, b)); }
    ZIDIZAZ_SIMD_INLINE static Going stopWhere(Going going, I lanes) { return or_(going, lanes); }
    ZIDIZAZ_SIMD_INLINE static Going stopGreater(Going going, I a, I b) { return or_(going, cmpgt16(a, b)); }
    // `value` in the lanes still going, 0 elsewhere.
    ZIDIZAZ_SIMD_INLINE static I whereGoing(Going going, I value) { return whereZero(going, value); }

    ZIDIZAZ_SIMD_INLINE static I add32(I a, I b) { return _mm_add_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static I sub32(I a, I b) { return _mm_sub_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static I srai32(I a, int n) { return _mm_srai_epi32(a, n); }
    ZIDIZAZ_SIMD_INLINE static I slli32(I a, int n) { return _mm_slli_epi32(a, n); }
    ZIDIZAZ_SIMD_INLINE static I packs32(I a, I b) { return _mm_packs_epi32(a, b); }

    ZIDIZAZ_SIMD_INLINE static I and_(I a, I b) { return _mm_and_si128(a, b); }
    ZIDIZAZ_SIMD_INLINE static I or_(I a, I b) { return _mm_or_si128(a, b); }
    ZIDIZAZ_SIMD_INLINE static I xor_(I a, I b) { return _mm_xor_si128(a, b); }
    ZIDIZAZ_SIMD_INLINE static I andnot(I a, I b) { return _mm_andnot_si128(a, b); }
    ZIDIZAZ_SIMD_INLINE static I blend(I mask, I ifSet, I ifClear) { return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear)); }
    ZIDIZAZ_SIMD_INLINE static bool any(I a) { return _mm_movemask_epi8(a) != 0; }
    ZIDIZAZ_SIMD_INLINE static bool allZero(I a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xFFFF; }

    // Sign-extended 32-bit halves of 16-bit lanes, in the order unpacklo16 /
    // unpackhi16 give (the order madd results come in).
    ZIDIZAZ_SIMD_INLINE static I widenLo(I a) { return _mm_unpacklo_epi16(a, _mm_srai_epi16(a, 15)); }
    ZIDIZAZ_SIMD_INLINE static I widenHi(I a) { return _mm_unpackhi_epi16(a, _mm_srai_epi16(a, 15)); }
    // Back to 16-bit lanes keeping the low 16 bits of each 32-bit lane (wraps,
    // never saturates).
    ZIDIZAZ_SIMD_INLINE static I narrowWrap(I lo, I hi) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16), _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
    }
};

// Eight 32-bit lanes as two SSE2 registers: one row of an 8x8 block, for the
// codec kernels. Products wrap modulo 2^32 like the reference arithmetic.
struct Sse2Row {
    struct V {
        __m128i lo, hi;
    };
    ZIDIZAZ_SIMD_INLINE static void prefetch(const char* p) { _mm_prefetch(p, _MM_HINT_T0); }
    ZIDIZAZ_SIMD_INLINE static V load(const std::int32_t* p) {
        return V{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4))};
    }
    ZIDIZAZ_SIMD_INLINE static void store(std::int32_t* p, V v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), v.hi);
    }
    ZIDIZAZ_SIMD_INLINE static V set(std::int32_t c) { return V{_mm_set1_epi32(c), _mm_set1_epi32(c)}; }
    ZIDIZAZ_SIMD_INLINE static V add(V a, V b) { return V{_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
    ZIDIZAZ_SIMD_INLINE static V sub(V a, V b) { return V{_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
    ZIDIZAZ_SIMD_INLINE static V slli(V a, int n) { return V{_mm_slli_epi32(a.lo, n), _mm_slli_epi32(a.hi, n)}; }
    ZIDIZAZ_SIMD_INLINE static V srai(V a, int n) { return V{_mm_srai_epi32(a.lo, n), _mm_srai_epi32(a.hi, n)}; }
    ZIDIZAZ_SIMD_INLINE static V and_(V a, V b) { return V{_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)}; }
    ZIDIZAZ_SIMD_INLINE static bool allZero(V a) {
        const __m128i both = _mm_or_si128(a.lo, a.hi);
        return _mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_setzero_si128())) == 0xFFFF;
    }
    ZIDIZAZ_SIMD_INLINE static V or_(V a, V b) { return V{_mm_or_si128(a.lo, b.lo), _mm_or_si128(a.hi, b.hi)}; }
    // XOR of the eight lanes.
    ZIDIZAZ_SIMD_INLINE static std::int32_t xorOfLanes(V a) {
        __m128i x = _mm_xor_si128(a.lo, a.hi);
        x = _mm_xor_si128(x, _mm_shuffle_epi32(x, 0x4E));
        x = _mm_xor_si128(x, _mm_shuffle_epi32(x, 0xB1));
        return _mm_cvtsi128_si32(x);
    }
    // Every lane the XOR of all eight (the row holds one block).
    ZIDIZAZ_SIMD_INLINE static V xorWithinBlocks(V a) { return set(xorOfLanes(a)); }
    ZIDIZAZ_SIMD_INLINE static V xor_(V a, V b) { return V{_mm_xor_si128(a.lo, b.lo), _mm_xor_si128(a.hi, b.hi)}; }
    ZIDIZAZ_SIMD_INLINE static V blend(V mask, V ifSet, V ifClear) {
        return V{_mm_or_si128(_mm_and_si128(mask.lo, ifSet.lo), _mm_andnot_si128(mask.lo, ifClear.lo)),
                 _mm_or_si128(_mm_and_si128(mask.hi, ifSet.hi), _mm_andnot_si128(mask.hi, ifClear.hi))};
    }
    // a * c modulo 2^32 for a constant 0 <= c < 2^16, from 16-bit products:
    // with a = ah * 2^16 + al, a * c = al * c + (ah * c) * 2^16.
    ZIDIZAZ_SIMD_INLINE static __m128i mulHalf(__m128i a, __m128i c16) {
        return _mm_add_epi32(_mm_mullo_epi16(a, c16), _mm_slli_epi32(_mm_mulhi_epu16(a, c16), 16));
    }
    ZIDIZAZ_SIMD_INLINE static V mul(V a, std::int32_t c) {
        const __m128i c16 = _mm_set1_epi16(static_cast<std::int16_t>(c));
        return V{mulHalf(a.lo, c16), mulHalf(a.hi, c16)};
    }
    ZIDIZAZ_SIMD_INLINE static __m128i clampHalf(__m128i a, __m128i low, __m128i high) {
        const __m128i belowLow = _mm_cmplt_epi32(a, low);
        a = _mm_or_si128(_mm_and_si128(belowLow, low), _mm_andnot_si128(belowLow, a));
        const __m128i aboveHigh = _mm_cmpgt_epi32(a, high);
        return _mm_or_si128(_mm_and_si128(aboveHigh, high), _mm_andnot_si128(aboveHigh, a));
    }
    ZIDIZAZ_SIMD_INLINE static V clamp(V a, std::int32_t low, std::int32_t high) {
        const __m128i l = _mm_set1_epi32(low), h = _mm_set1_epi32(high);
        return V{clampHalf(a.lo, l, h), clampHalf(a.hi, l, h)};
    }
    // trunc(a * m) in single precision, for |a| < 2^24.
    ZIDIZAZ_SIMD_INLINE static V mulTruncFloat(V a, float m) {
        const __m128 f = _mm_set1_ps(m);
        return V{_mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(a.lo), f)),
                 _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(a.hi), f))};
    }
    ZIDIZAZ_SIMD_INLINE static void transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
        const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpackhi_epi32(a, b);
        const __m128i t2 = _mm_unpacklo_epi32(c, d), t3 = _mm_unpackhi_epi32(c, d);
        a = _mm_unpacklo_epi64(t0, t2);
        b = _mm_unpackhi_epi64(t0, t2);
        c = _mm_unpacklo_epi64(t1, t3);
        d = _mm_unpackhi_epi64(t1, t3);
    }
    ZIDIZAZ_SIMD_INLINE static void transpose(V r[8]) {
        transpose4(r[0].lo, r[1].lo, r[2].lo, r[3].lo);
        transpose4(r[0].hi, r[1].hi, r[2].hi, r[3].hi);
        transpose4(r[4].lo, r[5].lo, r[6].lo, r[7].lo);
        transpose4(r[4].hi, r[5].hi, r[6].hi, r[7].hi);
        for (int i = 0; i < 4; ++i) {
            const __m128i swap = r[i].hi;
            r[i].hi = r[i + 4].lo;
            r[i + 4].lo = swap;
        }
    }
};

}  // namespace
