// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// AVX2 vector operations for the fast kernels: sixteen 16-bit or eight 32-bit
// lanes in one register. Only for kernel files compiled with -mavx2; local to
// each file like common/x86/simd_sse2.h (see there why).
// Lane-wise operations work on the two 128-bit halves independently where
// AVX2 does (unpack, pack, madd); the kernels keep to orders that come back
// together, so results never depend on that.

#include <immintrin.h>

#include <cstdint>

#include "common/simd_inline.h"
#include "common/yc_pixel.h"

namespace {

// Sixteen interleaved pixels to three planes, with three byte shuffles per
// plane and eight pixels; reads exactly the 96 bytes of the 16 pixels.
ZIDIZAZ_SIMD_INLINE inline void loadPixels16(const zidizaz::YcPixel* p, __m256i& y, __m256i& cb, __m256i& cr) {
    // Byte positions of plane element e (0..7) of a group of 8 pixels, taken
    // from the group's three 16-byte words; -1 clears the byte.
    const __m128i yA = _mm_setr_epi8(0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i yB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 3, 8, 9, 14, 15, -1, -1, -1, -1);
    const __m128i yC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 10, 11);
    const __m128i bA = _mm_setr_epi8(2, 3, 8, 9, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i bB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 4, 5, 10, 11, -1, -1, -1, -1, -1, -1);
    const __m128i bC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 6, 7, 12, 13);
    const __m128i rA = _mm_setr_epi8(4, 5, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i rB = _mm_setr_epi8(-1, -1, -1, -1, 0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1);
    const __m128i rC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 8, 9, 14, 15);
    __m128i planes[3][2];
    for (int g = 0; g < 2; ++g) {
        const __m128i* words = reinterpret_cast<const __m128i*>(p + 8 * g);
        const __m128i a = _mm_loadu_si128(words), b = _mm_loadu_si128(words + 1), c = _mm_loadu_si128(words + 2);
        planes[0][g] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, yA), _mm_shuffle_epi8(b, yB)), _mm_shuffle_epi8(c, yC));
        planes[1][g] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, bA), _mm_shuffle_epi8(b, bB)), _mm_shuffle_epi8(c, bC));
        planes[2][g] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, rA), _mm_shuffle_epi8(b, rB)), _mm_shuffle_epi8(c, rC));
    }
    y = _mm256_set_m128i(planes[0][1], planes[0][0]);
    cb = _mm256_set_m128i(planes[1][1], planes[1][0]);
    cr = _mm256_set_m128i(planes[2][1], planes[2][0]);
}

// Three planes to sixteen interleaved pixels: 96 bytes, exactly.
ZIDIZAZ_SIMD_INLINE inline void storePixels16(zidizaz::YcPixel* p, __m256i y, __m256i cb, __m256i cr) {
    // Output word w (0..2) of a group of 8 pixels takes these bytes of the
    // y, cb and cr planes.
    const __m128i y0 = _mm_setr_epi8(0, 1, -1, -1, -1, -1, 2, 3, -1, -1, -1, -1, 4, 5, -1, -1);
    const __m128i b0 = _mm_setr_epi8(-1, -1, 0, 1, -1, -1, -1, -1, 2, 3, -1, -1, -1, -1, 4, 5);
    const __m128i r0 = _mm_setr_epi8(-1, -1, -1, -1, 0, 1, -1, -1, -1, -1, 2, 3, -1, -1, -1, -1);
    const __m128i y1 = _mm_setr_epi8(-1, -1, 6, 7, -1, -1, -1, -1, 8, 9, -1, -1, -1, -1, 10, 11);
    const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, 6, 7, -1, -1, -1, -1, 8, 9, -1, -1, -1, -1);
    const __m128i r1 = _mm_setr_epi8(4, 5, -1, -1, -1, -1, 6, 7, -1, -1, -1, -1, 8, 9, -1, -1);
    const __m128i y2 = _mm_setr_epi8(-1, -1, -1, -1, 12, 13, -1, -1, -1, -1, 14, 15, -1, -1, -1, -1);
    const __m128i b2 = _mm_setr_epi8(10, 11, -1, -1, -1, -1, 12, 13, -1, -1, -1, -1, 14, 15, -1, -1);
    const __m128i r2 = _mm_setr_epi8(-1, -1, 10, 11, -1, -1, -1, -1, 12, 13, -1, -1, -1, -1, 14, 15);
    const __m128i ys[2] = {_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1)};
    const __m128i bs[2] = {_mm256_castsi256_si128(cb), _mm256_extracti128_si256(cb, 1)};
    const __m128i rs[2] = {_mm256_castsi256_si128(cr), _mm256_extracti128_si256(cr, 1)};
    for (int g = 0; g < 2; ++g) {
        __m128i* words = reinterpret_cast<__m128i*>(p + 8 * g);
        auto word = [&](const __m128i& my, const __m128i& mb, const __m128i& mr) {
            return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(ys[g], my), _mm_shuffle_epi8(bs[g], mb)),
                                _mm_shuffle_epi8(rs[g], mr));
        };
        _mm_storeu_si128(words, word(y0, b0, r0));
        _mm_storeu_si128(words + 1, word(y1, b1, r1));
        _mm_storeu_si128(words + 2, word(y2, b2, r2));
    }
}

struct Avx2 {
    using I = __m256i;
    static constexpr int kLanes16 = 16;

    ZIDIZAZ_SIMD_INLINE static void loadPixels(const zidizaz::YcPixel* p, I& y, I& cb, I& cr) { loadPixels16(p, y, cb, cr); }
    ZIDIZAZ_SIMD_INLINE static void storePixels(zidizaz::YcPixel* p, I y, I cb, I cr, bool) { storePixels16(p, y, cb, cr); }

    // Whole groups of kLanes16 interleaved pixels (96 bytes), exactly.
    ZIDIZAZ_SIMD_INLINE static void copyPixels(const zidizaz::YcPixel* from, zidizaz::YcPixel* to) {
        const __m256i* x = reinterpret_cast<const __m256i*>(from);
        __m256i* out = reinterpret_cast<__m256i*>(to);
        for (int w = 0; w < 3; ++w) _mm256_storeu_si256(out + w, _mm256_loadu_si256(x + w));
    }
    // The luma of sixteen interleaved pixels.
    ZIDIZAZ_SIMD_INLINE static I loadLuma(const zidizaz::YcPixel* p) {
        const __m128i yA = _mm_setr_epi8(0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i yB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 3, 8, 9, 14, 15, -1, -1, -1, -1);
        const __m128i yC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 10, 11);
        __m128i halves[2];
        for (int g = 0; g < 2; ++g) {
            const __m128i* words = reinterpret_cast<const __m128i*>(p + 8 * g);
            halves[g] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(words), yA),
                                                  _mm_shuffle_epi8(_mm_loadu_si128(words + 1), yB)),
                                     _mm_shuffle_epi8(_mm_loadu_si128(words + 2), yC));
        }
        return _mm256_set_m128i(halves[1], halves[0]);
    }
    ZIDIZAZ_SIMD_INLINE static void prefetch(const char* p) { _mm_prefetch(p, _MM_HINT_T0); }
    ZIDIZAZ_SIMD_INLINE static I zero() { return _mm256_setzero_si256(); }
    ZIDIZAZ_SIMD_INLINE static I set16(std::int16_t v) { return _mm256_set1_epi16(v); }
    ZIDIZAZ_SIMD_INLINE static I set32(std::int32_t v) { return _mm256_set1_epi32(v); }
    ZIDIZAZ_SIMD_INLINE static I laneIndex16() { return _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    ZIDIZAZ_SIMD_INLINE static I load(const std::int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    // Eight values from p, each twice: (p0, p0, p1, p1, ..., p7, p7).
    ZIDIZAZ_SIMD_INLINE static I loadDoubled(const std::int16_t* p) {
        const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        return _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
    }
    ZIDIZAZ_SIMD_INLINE static void store(std::int16_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

    ZIDIZAZ_SIMD_INLINE static I add16(I a, I b) { return _mm256_add_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I mullo16(I a, I b) { return _mm256_mullo_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I addsI16(I a, I b) { return _mm256_adds_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I subsI16(I a, I b) { return _mm256_subs_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I subsU16(I a, I b) { return _mm256_subs_epu16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I cmpeq16(I a, I b) { return _mm256_cmpeq_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I cmpgt16(I a, I b) { return _mm256_cmpgt_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I min16(I a, I b) { return _mm256_min_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I max16(I a, I b) { return _mm256_max_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I srai16(I a, int n) { return _mm256_srai_epi16(a, n); }
    ZIDIZAZ_SIMD_INLINE static I unpacklo16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I unpackhi16(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I madd(I a, I b) { return _mm256_madd_epi16(a, b); }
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

    ZIDIZAZ_SIMD_INLINE static I add32(I a, I b) { return _mm256_add_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static I sub32(I a, I b) { return _mm256_sub_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static I srai32(I a, int n) { return _mm256_srai_epi32(a, n); }
    ZIDIZAZ_SIMD_INLINE static I slli32(I a, int n) { return _mm256_slli_epi32(a, n); }
    ZIDIZAZ_SIMD_INLINE static I packs32(I a, I b) { return _mm256_packs_epi32(a, b); }

    ZIDIZAZ_SIMD_INLINE static I and_(I a, I b) { return _mm256_and_si256(a, b); }
    ZIDIZAZ_SIMD_INLINE static I or_(I a, I b) { return _mm256_or_si256(a, b); }
    ZIDIZAZ_SIMD_INLINE static I xor_(I a, I b) { return _mm256_xor_si256(a, b); }
    ZIDIZAZ_SIMD_INLINE static I andnot(I a, I b) { return _mm256_andnot_si256(a, b); }
    ZIDIZAZ_SIMD_INLINE static I blend(I mask, I ifSet, I ifClear) { return _mm256_blendv_epi8(ifClear, ifSet, mask); }
    ZIDIZAZ_SIMD_INLINE static bool any(I a) { return !_mm256_testz_si256(a, a); }
    ZIDIZAZ_SIMD_INLINE static bool allZero(I a) { return _mm256_testz_si256(a, a) != 0; }

    ZIDIZAZ_SIMD_INLINE static I widenLo(I a) { return _mm256_unpacklo_epi16(a, _mm256_srai_epi16(a, 15)); }
    ZIDIZAZ_SIMD_INLINE static I widenHi(I a) { return _mm256_unpackhi_epi16(a, _mm256_srai_epi16(a, 15)); }
    ZIDIZAZ_SIMD_INLINE static I narrowWrap(I lo, I hi) {
        return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(lo, 16), 16),
                                  _mm256_srai_epi32(_mm256_slli_epi32(hi, 16), 16));
    }
};

// Eight 32-bit lanes in one AVX2 register: one row of an 8x8 block, for the
// codec kernels (see Sse2Row).
struct Avx2Row {
    using V = __m256i;
    ZIDIZAZ_SIMD_INLINE static V load(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    ZIDIZAZ_SIMD_INLINE static void prefetch(const char* p) { _mm_prefetch(p, _MM_HINT_T0); }
    ZIDIZAZ_SIMD_INLINE static void store(std::int32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    ZIDIZAZ_SIMD_INLINE static V set(std::int32_t c) { return _mm256_set1_epi32(c); }
    ZIDIZAZ_SIMD_INLINE static V add(V a, V b) { return _mm256_add_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static V slli(V a, int n) { return _mm256_slli_epi32(a, n); }
    ZIDIZAZ_SIMD_INLINE static V srai(V a, int n) { return _mm256_srai_epi32(a, n); }
    ZIDIZAZ_SIMD_INLINE static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    ZIDIZAZ_SIMD_INLINE static bool allZero(V a) { return _mm256_testz_si256(a, a) != 0; }
    ZIDIZAZ_SIMD_INLINE static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    // XOR of the eight lanes.
    ZIDIZAZ_SIMD_INLINE static std::int32_t xorOfLanes(V a) {
        __m128i x = _mm_xor_si128(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
        x = _mm_xor_si128(x, _mm_shuffle_epi32(x, 0x4E));
        x = _mm_xor_si128(x, _mm_shuffle_epi32(x, 0xB1));
        return _mm_cvtsi128_si32(x);
    }
    // Every lane the XOR of all eight (the row holds one block).
    ZIDIZAZ_SIMD_INLINE static V xorWithinBlocks(V a) { return set(xorOfLanes(a)); }
    ZIDIZAZ_SIMD_INLINE static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
    ZIDIZAZ_SIMD_INLINE static V blend(V mask, V ifSet, V ifClear) { return _mm256_blendv_epi8(ifClear, ifSet, mask); }
    ZIDIZAZ_SIMD_INLINE static V mul(V a, std::int32_t c) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(c)); }
    ZIDIZAZ_SIMD_INLINE static V clamp(V a, std::int32_t low, std::int32_t high) {
        return _mm256_min_epi32(_mm256_max_epi32(a, _mm256_set1_epi32(low)), _mm256_set1_epi32(high));
    }
    ZIDIZAZ_SIMD_INLINE static V mulTruncFloat(V a, float m) {
        return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(a), _mm256_set1_ps(m)));
    }
    ZIDIZAZ_SIMD_INLINE static void transpose(V r[8]) {
        const V t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
        const V t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
        const V t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
        const V t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
        const V u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
        const V u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
        const V u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
        const V u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
        r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
        r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
        r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
        r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
        r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
        r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
        r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
        r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
    }
};

// Sixteen 16-bit lanes in one AVX2 register: the same row of two 8x8 blocks
// side by side (lanes 0..7 the first block's, 8..15 the second's), for the
// codec kernels that take 16-bit operands (low_band/x86/dct_words.h). Every
// operation keeps the two 128-bit halves, and so the blocks, apart: the
// multiply-add pairs neighbouring lanes of a block row into one 32-bit sum
// (vpmaddwd, exact: two 16 x 16-bit products), and the packs and unpacks
// work half by half.
struct Avx2BlockWords {
    using V = __m256i;
    static constexpr int kBlocks = 2;
    ZIDIZAZ_SIMD_INLINE static V load(const std::int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    ZIDIZAZ_SIMD_INLINE static void store(std::int16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    ZIDIZAZ_SIMD_INLINE static void prefetch(const char* p) { _mm_prefetch(p, _MM_HINT_T0); }
    ZIDIZAZ_SIMD_INLINE static V set16(std::int16_t c) { return _mm256_set1_epi16(c); }
    ZIDIZAZ_SIMD_INLINE static V set32(std::int32_t c) { return _mm256_set1_epi32(c); }
    // The same eight values in the row of every block.
    ZIDIZAZ_SIMD_INLINE static V everyBlock(const std::int16_t (&lanes)[8]) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)));
    }
    ZIDIZAZ_SIMD_INLINE static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V srai16(V a, int n) { return _mm256_srai_epi16(a, n); }
    ZIDIZAZ_SIMD_INLINE static V slli16(V a, int n) { return _mm256_slli_epi16(a, n); }
    ZIDIZAZ_SIMD_INLINE static V min16(V a, V b) { return _mm256_min_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V max16(V a, V b) { return _mm256_max_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V maxU16(V a, V b) { return _mm256_max_epu16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V subsU16(V a, V b) { return _mm256_subs_epu16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V abs16(V a) { return _mm256_abs_epi16(a); }
    // `magnitude` with the sign of `sign` (0 where `sign` is 0).
    ZIDIZAZ_SIMD_INLINE static V withSignOf(V magnitude, V sign) { return _mm256_sign_epi16(magnitude, sign); }
    ZIDIZAZ_SIMD_INLINE static V clamp16(V a, std::int16_t low, std::int16_t high) {
        return _mm256_min_epi16(_mm256_max_epi16(a, _mm256_set1_epi16(low)), _mm256_set1_epi16(high));
    }
    ZIDIZAZ_SIMD_INLINE static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    ZIDIZAZ_SIMD_INLINE static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    ZIDIZAZ_SIMD_INLINE static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
    ZIDIZAZ_SIMD_INLINE static V blend(V mask, V ifSet, V ifClear) { return _mm256_blendv_epi8(ifClear, ifSet, mask); }
    ZIDIZAZ_SIMD_INLINE static bool allZero(V a) { return _mm256_testz_si256(a, a) != 0; }

    ZIDIZAZ_SIMD_INLINE static V unpacklo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V unpackhi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V madd(V a, V b) { return _mm256_madd_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static V sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static V srai32(V a, int n) { return _mm256_srai_epi32(a, n); }
    // Each 32-bit lane shifted left by its own count.
    ZIDIZAZ_SIMD_INLINE static V sllv32(V a, V counts) { return _mm256_sllv_epi32(a, counts); }
    ZIDIZAZ_SIMD_INLINE static V packs32(V a, V b) { return _mm256_packs_epi32(a, b); }
    // Every lane of a block the XOR of the block's eight lanes in its lane 7
    // (and in the other odd lanes; the even lanes hold partial XORs).
    ZIDIZAZ_SIMD_INLINE static V xorWithinBlocks(V a) {
        V x = _mm256_xor_si256(a, _mm256_shuffle_epi32(a, 0x4E));
        x = _mm256_xor_si256(x, _mm256_shuffle_epi32(x, 0xB1));
        return _mm256_xor_si256(x, _mm256_slli_epi32(x, 16));
    }
    // The 8x8 transpose of each block, 16-bit lanes, in its own half.
    ZIDIZAZ_SIMD_INLINE static void transpose(V r[8]) {
        const V t0 = _mm256_unpacklo_epi16(r[0], r[1]), t1 = _mm256_unpackhi_epi16(r[0], r[1]);
        const V t2 = _mm256_unpacklo_epi16(r[2], r[3]), t3 = _mm256_unpackhi_epi16(r[2], r[3]);
        const V t4 = _mm256_unpacklo_epi16(r[4], r[5]), t5 = _mm256_unpackhi_epi16(r[4], r[5]);
        const V t6 = _mm256_unpacklo_epi16(r[6], r[7]), t7 = _mm256_unpackhi_epi16(r[6], r[7]);
        const V u0 = _mm256_unpacklo_epi32(t0, t2), u1 = _mm256_unpackhi_epi32(t0, t2);
        const V u2 = _mm256_unpacklo_epi32(t1, t3), u3 = _mm256_unpackhi_epi32(t1, t3);
        const V u4 = _mm256_unpacklo_epi32(t4, t6), u5 = _mm256_unpackhi_epi32(t4, t6);
        const V u6 = _mm256_unpacklo_epi32(t5, t7), u7 = _mm256_unpackhi_epi32(t5, t7);
        r[0] = _mm256_unpacklo_epi64(u0, u4);
        r[1] = _mm256_unpackhi_epi64(u0, u4);
        r[2] = _mm256_unpacklo_epi64(u1, u5);
        r[3] = _mm256_unpackhi_epi64(u1, u5);
        r[4] = _mm256_unpacklo_epi64(u2, u6);
        r[5] = _mm256_unpackhi_epi64(u2, u6);
        r[6] = _mm256_unpacklo_epi64(u3, u7);
        r[7] = _mm256_unpackhi_epi64(u3, u7);
    }
};

}  // namespace
