// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// AVX-512 vector operations for the fast kernels: thirty-two 16-bit or
// sixteen 32-bit lanes in one register. Only for kernel files compiled with
// the AVX-512 flags (F, BW, VL and VNNI); local to each file like
// common/x86/simd_sse2.h (see there why).
//
// The interface is that of common/x86/simd_avx2.h, lane for lane: unpack,
// pack and multiply-add work on the four 128-bit quarters independently, as
// AVX2 does on its halves, so the kernels' orders come back together alike.
// Comparisons give vectors of all-ones lanes, except for the smoother's run
// stops (Going below), which stay in mask registers.

#include <immintrin.h>

#include <cstdint>

#include "common/simd_inline.h"
#include "common/yc_pixel.h"

namespace {

// Word indices that pick plane element e (0..31) of 32 interleaved pixels
// (96 words in three registers a, b, c: pixel j's field f is word 3j + f):
// `first` takes the words from a and b (indices 0..63), `last` those from c
// (index - 64) where `fromC` is set.
struct PlanePick {
    alignas(64) std::int16_t first[32];
    alignas(64) std::int16_t last[32];
    std::uint32_t fromC;
    constexpr explicit PlanePick(int field) : first{}, last{}, fromC(0) {
        for (int e = 0; e < 32; ++e) {
            const int word = 3 * e + field;
            if (word < 64) {
                first[e] = static_cast<std::int16_t>(word);
            } else {
                last[e] = static_cast<std::int16_t>(word - 64);
                fromC |= 1u << e;
            }
        }
    }
};

// The inverse: output register r (0..2) word w is pixel (32r + w) / 3's field
// (32r + w) % 3. Planes y and cb give words through `pair` (y at 0..31, cb at
// 32..63), cr the rest through `last` where `fromCr` is set.
struct WordPick {
    alignas(64) std::int16_t pair[32];
    alignas(64) std::int16_t last[32];
    std::uint32_t fromCr;
    constexpr explicit WordPick(int part) : pair{}, last{}, fromCr(0) {
        for (int w = 0; w < 32; ++w) {
            const int word = 32 * part + w;
            const int pixel = word / 3, field = word % 3;
            if (field == 2) {
                last[w] = static_cast<std::int16_t>(pixel);
                fromCr |= 1u << w;
            } else {
                pair[w] = static_cast<std::int16_t>(pixel + 32 * field);
            }
        }
    }
};

inline constexpr PlanePick kPlanePicks[3] = {PlanePick(0), PlanePick(1), PlanePick(2)};
inline constexpr WordPick kWordPicks[3] = {WordPick(0), WordPick(1), WordPick(2)};

ZIDIZAZ_SIMD_INLINE inline __m512i pickPlane(__m512i a, __m512i b, __m512i c, const PlanePick& pick) {
    const __m512i ab = _mm512_permutex2var_epi16(a, _mm512_load_si512(pick.first), b);
    return _mm512_mask_permutexvar_epi16(ab, pick.fromC, _mm512_load_si512(pick.last), c);
}

struct Avx512 {
    using I = __m512i;
    static constexpr int kLanes16 = 32;

    // Thirty-two interleaved pixels (192 bytes, exactly) to three planes and back.
    ZIDIZAZ_SIMD_INLINE static void loadPixels(const zidizaz::YcPixel* p, I& y, I& cb, I& cr) {
        const std::int16_t* words = reinterpret_cast<const std::int16_t*>(p);
        const I a = _mm512_loadu_si512(words), b = _mm512_loadu_si512(words + 32), c = _mm512_loadu_si512(words + 64);
        y = pickPlane(a, b, c, kPlanePicks[0]);
        cb = pickPlane(a, b, c, kPlanePicks[1]);
        cr = pickPlane(a, b, c, kPlanePicks[2]);
    }
    ZIDIZAZ_SIMD_INLINE static void storePixels(zidizaz::YcPixel* p, I y, I cb, I cr, bool) {
        std::int16_t* words = reinterpret_cast<std::int16_t*>(p);
        for (int part = 0; part < 3; ++part) {
            const WordPick& pick = kWordPicks[part];
            const I pair = _mm512_permutex2var_epi16(y, _mm512_load_si512(pick.pair), cb);
            _mm512_storeu_si512(words + 32 * part,
                                _mm512_mask_permutexvar_epi16(pair, pick.fromCr, _mm512_load_si512(pick.last), cr));
        }
    }
    ZIDIZAZ_SIMD_INLINE static void copyPixels(const zidizaz::YcPixel* from, zidizaz::YcPixel* to) {
        const std::int16_t* in = reinterpret_cast<const std::int16_t*>(from);
        std::int16_t* out = reinterpret_cast<std::int16_t*>(to);
        for (int w = 0; w < 3; ++w) _mm512_storeu_si512(out + 32 * w, _mm512_loadu_si512(in + 32 * w));
    }
    ZIDIZAZ_SIMD_INLINE static I loadLuma(const zidizaz::YcPixel* p) {
        const std::int16_t* words = reinterpret_cast<const std::int16_t*>(p);
        return pickPlane(_mm512_loadu_si512(words), _mm512_loadu_si512(words + 32), _mm512_loadu_si512(words + 64),
                         kPlanePicks[0]);
    }
    ZIDIZAZ_SIMD_INLINE static void prefetch(const char* p) { _mm_prefetch(p, _MM_HINT_T0); }
    ZIDIZAZ_SIMD_INLINE static I zero() { return _mm512_setzero_si512(); }
    ZIDIZAZ_SIMD_INLINE static I set16(std::int16_t v) { return _mm512_set1_epi16(v); }
    ZIDIZAZ_SIMD_INLINE static I set32(std::int32_t v) { return _mm512_set1_epi32(v); }
    ZIDIZAZ_SIMD_INLINE static I laneIndex16() {
        alignas(64) static constexpr std::int16_t kLanes[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                                11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                                22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
        return _mm512_load_si512(kLanes);
    }
    ZIDIZAZ_SIMD_INLINE static I load(const std::int16_t* p) { return _mm512_loadu_si512(p); }
    ZIDIZAZ_SIMD_INLINE static void store(std::int16_t* p, I v) { _mm512_storeu_si512(p, v); }
    // Sixteen values from p, each twice: (p0, p0, p1, p1, ..., p15, p15).
    ZIDIZAZ_SIMD_INLINE static I loadDoubled(const std::int16_t* p) {
        const I v = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
        return _mm512_or_si512(v, _mm512_slli_epi32(v, 16));
    }

    ZIDIZAZ_SIMD_INLINE static I add16(I a, I b) { return _mm512_add_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I sub16(I a, I b) { return _mm512_sub_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I mullo16(I a, I b) { return _mm512_mullo_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I addsI16(I a, I b) { return _mm512_adds_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I subsI16(I a, I b) { return _mm512_subs_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I subsU16(I a, I b) { return _mm512_subs_epu16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I cmpeq16(I a, I b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    ZIDIZAZ_SIMD_INLINE static I cmpgt16(I a, I b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
    ZIDIZAZ_SIMD_INLINE static I min16(I a, I b) { return _mm512_min_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I max16(I a, I b) { return _mm512_max_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I srai16(I a, int n) { return _mm512_srai_epi16(a, static_cast<unsigned>(n)); }
    ZIDIZAZ_SIMD_INLINE static I unpacklo16(I a, I b) { return _mm512_unpacklo_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I unpackhi16(I a, I b) { return _mm512_unpackhi_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static I madd(I a, I b) { return _mm512_madd_epi16(a, b); }
    // sum + madd(a, b) in one step (VNNI); wraps as the two steps do.
    ZIDIZAZ_SIMD_INLINE static I maddAdd(I sum, I a, I b) { return _mm512_dpwssd_epi32(sum, a, b); }
    // `value` in the lanes where `test` is zero, 0 elsewhere: a test into a
    // mask register and a masked move, the mask used once.
    ZIDIZAZ_SIMD_INLINE static I whereZero(I test, I value) {
        return _mm512_maskz_mov_epi16(_mm512_testn_epi16_mask(test, test), value);
    }
    // The smoother's lanes whose run goes on (smoother_run_lengths.h), kept
    // in a mask register: each step's test is a compare under the mask of
    // the step before, so that stopping takes no instruction of its own, and
    // a weight is one masked move. (Measured on Zen 5 against the stopped
    // lanes in a vector, as the narrower levels keep them, and in a mask
    // gathered with OR: 14 % and 20 % more time for the output pass.)
    using Going = __mmask32;
    ZIDIZAZ_SIMD_INLINE static Going allGoing() { return ~Going{0}; }
    ZIDIZAZ_SIMD_INLINE static Going stopAbove(Going going, I a, I b) { return _mm512_mask_cmple_epu16_mask(going, a, b); }
    ZIDIZAZ_SIMD_INLINE static Going stopWhere(Going going, I lanes) {
        return _mm512_mask_testn_epi16_mask(going, lanes, lanes);
    }
    ZIDIZAZ_SIMD_INLINE static Going stopGreater(Going going, I a, I b) {
        return _mm512_mask_cmple_epi16_mask(going, a, b);
    }
    ZIDIZAZ_SIMD_INLINE static I whereGoing(Going going, I value) { return _mm512_maskz_mov_epi16(going, value); }

    ZIDIZAZ_SIMD_INLINE static I add32(I a, I b) { return _mm512_add_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static I sub32(I a, I b) { return _mm512_sub_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static I srai32(I a, int n) { return _mm512_srai_epi32(a, static_cast<unsigned>(n)); }
    ZIDIZAZ_SIMD_INLINE static I slli32(I a, int n) { return _mm512_slli_epi32(a, static_cast<unsigned>(n)); }
    ZIDIZAZ_SIMD_INLINE static I packs32(I a, I b) { return _mm512_packs_epi32(a, b); }

    ZIDIZAZ_SIMD_INLINE static I and_(I a, I b) { return _mm512_and_si512(a, b); }
    ZIDIZAZ_SIMD_INLINE static I or_(I a, I b) { return _mm512_or_si512(a, b); }
    ZIDIZAZ_SIMD_INLINE static I xor_(I a, I b) { return _mm512_xor_si512(a, b); }
    ZIDIZAZ_SIMD_INLINE static I andnot(I a, I b) { return _mm512_andnot_si512(a, b); }
    // mask ? ifSet : ifClear, bit by bit, in one ternary-logic step.
    ZIDIZAZ_SIMD_INLINE static I blend(I mask, I ifSet, I ifClear) {
        return _mm512_ternarylogic_epi32(mask, ifSet, ifClear, 0xCA);
    }
    ZIDIZAZ_SIMD_INLINE static bool any(I a) { return _mm512_test_epi64_mask(a, a) != 0; }
    ZIDIZAZ_SIMD_INLINE static bool allZero(I a) { return _mm512_test_epi64_mask(a, a) == 0; }

    ZIDIZAZ_SIMD_INLINE static I widenLo(I a) { return _mm512_unpacklo_epi16(a, _mm512_srai_epi16(a, 15)); }
    ZIDIZAZ_SIMD_INLINE static I widenHi(I a) { return _mm512_unpackhi_epi16(a, _mm512_srai_epi16(a, 15)); }
    ZIDIZAZ_SIMD_INLINE static I narrowWrap(I lo, I hi) {
        return _mm512_packs_epi32(_mm512_srai_epi32(_mm512_slli_epi32(lo, 16), 16),
                                  _mm512_srai_epi32(_mm512_slli_epi32(hi, 16), 16));
    }
};

// Sixteen 32-bit lanes in one AVX-512 register: the same row of two 8x8
// blocks side by side (lanes 0..7 the first block's, 8..15 the second's),
// for the codec kernels (see Avx2Row, which holds one block's row). Every
// operation keeps the two blocks apart.
struct Avx512PairRow {
    using V = __m512i;
    ZIDIZAZ_SIMD_INLINE static V load(const std::int32_t* p) { return _mm512_loadu_si512(p); }
    ZIDIZAZ_SIMD_INLINE static void prefetch(const char* p) { _mm_prefetch(p, _MM_HINT_T0); }
    ZIDIZAZ_SIMD_INLINE static void store(std::int32_t* p, V v) { _mm512_storeu_si512(p, v); }
    ZIDIZAZ_SIMD_INLINE static V set(std::int32_t c) { return _mm512_set1_epi32(c); }
    ZIDIZAZ_SIMD_INLINE static V add(V a, V b) { return _mm512_add_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static V sub(V a, V b) { return _mm512_sub_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static V slli(V a, int n) { return _mm512_slli_epi32(a, static_cast<unsigned>(n)); }
    ZIDIZAZ_SIMD_INLINE static V srai(V a, int n) { return _mm512_srai_epi32(a, static_cast<unsigned>(n)); }
    ZIDIZAZ_SIMD_INLINE static V and_(V a, V b) { return _mm512_and_si512(a, b); }
    ZIDIZAZ_SIMD_INLINE static V or_(V a, V b) { return _mm512_or_si512(a, b); }
    ZIDIZAZ_SIMD_INLINE static V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
    ZIDIZAZ_SIMD_INLINE static bool allZero(V a) { return _mm512_test_epi64_mask(a, a) == 0; }
    // Every lane the XOR of the eight lanes of its block.
    ZIDIZAZ_SIMD_INLINE static V xorWithinBlocks(V a) {
        V x = _mm512_xor_si512(a, _mm512_shuffle_epi32(a, _MM_PERM_BADC));
        x = _mm512_xor_si512(x, _mm512_shuffle_epi32(x, _MM_PERM_CDAB));
        return _mm512_xor_si512(x, _mm512_shuffle_i64x2(x, x, _MM_SHUFFLE(2, 3, 0, 1)));
    }
    // mask ? ifSet : ifClear, bit by bit (masks are whole lanes).
    ZIDIZAZ_SIMD_INLINE static V blend(V mask, V ifSet, V ifClear) {
        return _mm512_ternarylogic_epi32(mask, ifSet, ifClear, 0xCA);
    }
    ZIDIZAZ_SIMD_INLINE static V mul(V a, std::int32_t c) { return _mm512_mullo_epi32(a, _mm512_set1_epi32(c)); }
    ZIDIZAZ_SIMD_INLINE static V clamp(V a, std::int32_t low, std::int32_t high) {
        return _mm512_min_epi32(_mm512_max_epi32(a, _mm512_set1_epi32(low)), _mm512_set1_epi32(high));
    }
    ZIDIZAZ_SIMD_INLINE static V mulTruncFloat(V a, float m) {
        return _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(a), _mm512_set1_ps(m)));
    }
    // Both blocks transposed, each in its own half (Avx2Row::transpose in
    // each 256-bit half).
    ZIDIZAZ_SIMD_INLINE static void transpose(V r[8]) {
        const V t0 = _mm512_unpacklo_epi32(r[0], r[1]), t1 = _mm512_unpackhi_epi32(r[0], r[1]);
        const V t2 = _mm512_unpacklo_epi32(r[2], r[3]), t3 = _mm512_unpackhi_epi32(r[2], r[3]);
        const V t4 = _mm512_unpacklo_epi32(r[4], r[5]), t5 = _mm512_unpackhi_epi32(r[4], r[5]);
        const V t6 = _mm512_unpacklo_epi32(r[6], r[7]), t7 = _mm512_unpackhi_epi32(r[6], r[7]);
        const V u0 = _mm512_unpacklo_epi64(t0, t2), u1 = _mm512_unpackhi_epi64(t0, t2);
        const V u2 = _mm512_unpacklo_epi64(t1, t3), u3 = _mm512_unpackhi_epi64(t1, t3);
        const V u4 = _mm512_unpacklo_epi64(t4, t6), u5 = _mm512_unpackhi_epi64(t4, t6);
        const V u6 = _mm512_unpacklo_epi64(t5, t7), u7 = _mm512_unpackhi_epi64(t5, t7);
        // Per half: the low 128 bits of the first with those of the second,
        // and the high with the high.
        const V low = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
        const V high = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
        r[0] = _mm512_permutex2var_epi64(u0, low, u4);
        r[1] = _mm512_permutex2var_epi64(u1, low, u5);
        r[2] = _mm512_permutex2var_epi64(u2, low, u6);
        r[3] = _mm512_permutex2var_epi64(u3, low, u7);
        r[4] = _mm512_permutex2var_epi64(u0, high, u4);
        r[5] = _mm512_permutex2var_epi64(u1, high, u5);
        r[6] = _mm512_permutex2var_epi64(u2, high, u6);
        r[7] = _mm512_permutex2var_epi64(u3, high, u7);
    }
};

// Thirty-two 16-bit lanes in one AVX-512 register: the same row of four 8x8
// blocks side by side (lanes 8b .. 8b + 7 block b's), for the codec kernels
// that take 16-bit operands (low_band/x86/dct_words.h); Avx2BlockWords with
// four 128-bit quarters, each kept apart as AVX2 keeps its halves.
struct Avx512BlockWords {
    using V = __m512i;
    static constexpr int kBlocks = 4;
    ZIDIZAZ_SIMD_INLINE static V load(const std::int16_t* p) { return _mm512_loadu_si512(p); }
    ZIDIZAZ_SIMD_INLINE static void store(std::int16_t* p, V v) { _mm512_storeu_si512(p, v); }
    ZIDIZAZ_SIMD_INLINE static void prefetch(const char* p) { _mm_prefetch(p, _MM_HINT_T0); }
    ZIDIZAZ_SIMD_INLINE static V set16(std::int16_t c) { return _mm512_set1_epi16(c); }
    ZIDIZAZ_SIMD_INLINE static V set32(std::int32_t c) { return _mm512_set1_epi32(c); }
    ZIDIZAZ_SIMD_INLINE static V everyBlock(const std::int16_t (&lanes)[8]) {
        return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)));
    }
    ZIDIZAZ_SIMD_INLINE static V add16(V a, V b) { return _mm512_add_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V srai16(V a, int n) { return _mm512_srai_epi16(a, static_cast<unsigned>(n)); }
    ZIDIZAZ_SIMD_INLINE static V slli16(V a, int n) { return _mm512_slli_epi16(a, static_cast<unsigned>(n)); }
    ZIDIZAZ_SIMD_INLINE static V min16(V a, V b) { return _mm512_min_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V max16(V a, V b) { return _mm512_max_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V maxU16(V a, V b) { return _mm512_max_epu16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V subsU16(V a, V b) { return _mm512_subs_epu16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V abs16(V a) { return _mm512_abs_epi16(a); }
    // `magnitude` negated where `sign` is negative (AVX-512 has no vpsignw;
    // where `sign` is 0 the callers' magnitude is 0 too).
    ZIDIZAZ_SIMD_INLINE static V withSignOf(V magnitude, V sign) {
        return _mm512_mask_sub_epi16(magnitude, _mm512_movepi16_mask(sign), _mm512_setzero_si512(), magnitude);
    }
    ZIDIZAZ_SIMD_INLINE static V clamp16(V a, std::int16_t low, std::int16_t high) {
        return _mm512_min_epi16(_mm512_max_epi16(a, _mm512_set1_epi16(low)), _mm512_set1_epi16(high));
    }
    ZIDIZAZ_SIMD_INLINE static V and_(V a, V b) { return _mm512_and_si512(a, b); }
    ZIDIZAZ_SIMD_INLINE static V or_(V a, V b) { return _mm512_or_si512(a, b); }
    ZIDIZAZ_SIMD_INLINE static V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
    ZIDIZAZ_SIMD_INLINE static V blend(V mask, V ifSet, V ifClear) {
        return _mm512_ternarylogic_epi32(mask, ifSet, ifClear, 0xCA);
    }
    ZIDIZAZ_SIMD_INLINE static bool allZero(V a) { return _mm512_test_epi64_mask(a, a) == 0; }

    ZIDIZAZ_SIMD_INLINE static V unpacklo16(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V unpackhi16(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V madd(V a, V b) { return _mm512_madd_epi16(a, b); }
    ZIDIZAZ_SIMD_INLINE static V add32(V a, V b) { return _mm512_add_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static V sub32(V a, V b) { return _mm512_sub_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static V srai32(V a, int n) { return _mm512_srai_epi32(a, static_cast<unsigned>(n)); }
    ZIDIZAZ_SIMD_INLINE static V sllv32(V a, V counts) { return _mm512_sllv_epi32(a, counts); }
    ZIDIZAZ_SIMD_INLINE static V packs32(V a, V b) { return _mm512_packs_epi32(a, b); }
    ZIDIZAZ_SIMD_INLINE static V xorWithinBlocks(V a) {
        V x = _mm512_xor_si512(a, _mm512_shuffle_epi32(a, _MM_PERM_BADC));
        x = _mm512_xor_si512(x, _mm512_shuffle_epi32(x, _MM_PERM_CDAB));
        return _mm512_xor_si512(x, _mm512_slli_epi32(x, 16));
    }
    ZIDIZAZ_SIMD_INLINE static void transpose(V r[8]) {
        const V t0 = _mm512_unpacklo_epi16(r[0], r[1]), t1 = _mm512_unpackhi_epi16(r[0], r[1]);
        const V t2 = _mm512_unpacklo_epi16(r[2], r[3]), t3 = _mm512_unpackhi_epi16(r[2], r[3]);
        const V t4 = _mm512_unpacklo_epi16(r[4], r[5]), t5 = _mm512_unpackhi_epi16(r[4], r[5]);
        const V t6 = _mm512_unpacklo_epi16(r[6], r[7]), t7 = _mm512_unpackhi_epi16(r[6], r[7]);
        const V u0 = _mm512_unpacklo_epi32(t0, t2), u1 = _mm512_unpackhi_epi32(t0, t2);
        const V u2 = _mm512_unpacklo_epi32(t1, t3), u3 = _mm512_unpackhi_epi32(t1, t3);
        const V u4 = _mm512_unpacklo_epi32(t4, t6), u5 = _mm512_unpackhi_epi32(t4, t6);
        const V u6 = _mm512_unpacklo_epi32(t5, t7), u7 = _mm512_unpackhi_epi32(t5, t7);
        r[0] = _mm512_unpacklo_epi64(u0, u4);
        r[1] = _mm512_unpackhi_epi64(u0, u4);
        r[2] = _mm512_unpacklo_epi64(u1, u5);
        r[3] = _mm512_unpackhi_epi64(u1, u5);
        r[4] = _mm512_unpacklo_epi64(u2, u6);
        r[5] = _mm512_unpackhi_epi64(u2, u6);
        r[6] = _mm512_unpacklo_epi64(u3, u7);
        r[7] = _mm512_unpackhi_epi64(u3, u7);
    }
};

}  // namespace
