// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Pixel rows of two macroblocks side by side to 16-bit block rows and back,
// with AVX-512, for the codec pass with 16-bit operands (codec_pass_words.h):
// the fast twin of the inner loops of gatherMacroblock and scatterMacroblock
// (low_band/macroblock.cpp) over Avx512BlockWords (common/x86/simd_avx512.h).
// Two macroblocks are three vectors of four blocks: a row of 32 pixels'
// luma is the row of the upper (rows 0..7) or lower luma blocks of both as
// it stands, and a chroma row holds the Cb of both macroblocks, then their
// Cr. Only for files built with the AVX-512 flags.

#include <immintrin.h>

#include <cstdint>

#include "common/simd_inline.h"
#include "common/x86/simd_avx512.h"
#include "common/yc_pixel.h"

namespace {

struct MacroblockWordsAvx512 {
    using V = __m512i;
    // Pixel columns of one step: two macroblocks.
    static constexpr int kColumns = 32;

    // ---- interleaved pixels ----

    ZIDIZAZ_SIMD_INLINE static V lumaRow(const zidizaz::YcPixel* row) { return _mm512_srai_epi16(Avx512::loadLuma(row), 4); }
    ZIDIZAZ_SIMD_INLINE static V chromaRow(const zidizaz::YcPixel* upper, const zidizaz::YcPixel* lower) {
        V y, ub, ur, lb, lr;
        Avx512::loadPixels(upper, y, ub, ur);
        Avx512::loadPixels(lower, y, lb, lr);
        return chroma(ub, lb, ur, lr);
    }
    // One row of 32 pixels back: luma, and the chroma row doubled across
    // column pairs, each value times 16.
    ZIDIZAZ_SIMD_INLINE static void storeRow(zidizaz::YcPixel* row, V luma, V chroma) {
        alignas(64) static constexpr std::int16_t kCb[32] = {0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,
                                                             8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15};
        alignas(64) static constexpr std::int16_t kCr[32] = {16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 21,
                                                             21, 22, 22, 23, 23, 24, 24, 25, 25, 26, 26,
                                                             27, 27, 28, 28, 29, 29, 30, 30, 31, 31};
        const V c = _mm512_slli_epi16(chroma, 4);
        Avx512::storePixels(row, _mm512_slli_epi16(luma, 4), _mm512_permutexvar_epi16(_mm512_load_si512(kCb), c),
                            _mm512_permutexvar_epi16(_mm512_load_si512(kCr), c), false);
    }

    // ---- the 16-bit planes of band tiles ----

    ZIDIZAZ_SIMD_INLINE static V lumaPlaneRow(const std::int16_t* row) { return _mm512_srai_epi16(_mm512_loadu_si512(row), 4); }
    ZIDIZAZ_SIMD_INLINE static V chromaPlaneRow(const std::int16_t* cbUpper, const std::int16_t* cbLower,
                                                const std::int16_t* crUpper, const std::int16_t* crLower) {
        return chroma(_mm512_loadu_si512(cbUpper), _mm512_loadu_si512(cbLower), _mm512_loadu_si512(crUpper),
                      _mm512_loadu_si512(crLower));
    }
    ZIDIZAZ_SIMD_INLINE static void storeLumaPlaneRow(std::int16_t* row, V luma) {
        _mm512_storeu_si512(row, _mm512_slli_epi16(luma, 4));
    }
    // The sixteen Cb and sixteen Cr values times 16 into their half-resolution rows.
    ZIDIZAZ_SIMD_INLINE static void storeChromaHalfRows(std::int16_t* cb, std::int16_t* cr, V chroma) {
        const V c = _mm512_slli_epi16(chroma, 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb), _mm512_castsi512_si256(c));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr), _mm512_extracti64x4_epi64(c, 1));
    }

private:
    // Thirty-two values of each plane in two rows to the sixteen Cb then
    // sixteen Cr values of their even columns, (upper + lower) >> 5 without
    // leaving 16 bits: with h = (upper >> 1) + (lower >> 1), the sum is
    // 2h plus the two low bits, so the result is (h + 1) >> 4 when both low
    // bits are set and h >> 4 otherwise.
    ZIDIZAZ_SIMD_INLINE static V chroma(V cbUpper, V cbLower, V crUpper, V crLower) {
        alignas(64) static constexpr std::int16_t kEven[32] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20,
                                                               22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42,
                                                               44, 46, 48, 50, 52, 54, 56, 58, 60, 62};
        const V even = _mm512_load_si512(kEven);
        const V upper = _mm512_permutex2var_epi16(cbUpper, even, crUpper);
        const V lower = _mm512_permutex2var_epi16(cbLower, even, crLower);
        const V halves = _mm512_add_epi16(_mm512_srai_epi16(upper, 1), _mm512_srai_epi16(lower, 1));
        const V bothOdd = _mm512_and_si512(_mm512_and_si512(upper, lower), _mm512_set1_epi16(1));
        return _mm512_srai_epi16(_mm512_add_epi16(halves, bothOdd), 4);
    }
};

}  // namespace
