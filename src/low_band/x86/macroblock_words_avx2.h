// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// One pixel row of a full macroblock to 16-bit block rows and back, with
// AVX2, for the codec pass with 16-bit operands (codec_pass_words.h): the
// fast twin of the inner loops of gatherMacroblock and scatterMacroblock
// (low_band/macroblock.cpp) over Avx2BlockWords (common/x86/simd_avx2.h). A
// macroblock is three vectors of two blocks: a pixel row's sixteen luma
// values are the row of the upper (rows 0..7) or lower luma pair as they
// stand, and a chroma row holds Cb, then Cr. Only for files built with -mavx2.

#include <immintrin.h>

#include <cstdint>

#include "common/simd_inline.h"
#include "common/x86/simd_avx2.h"
#include "common/yc_pixel.h"

namespace {

struct MacroblockWordsAvx2 {
    using V = __m256i;
    // Pixel columns of one step: one macroblock.
    static constexpr int kColumns = 16;

    // ---- interleaved pixels ----

    // The luma of pixels 0..15 on the 8-bit scale (Y >> 4).
    ZIDIZAZ_SIMD_INLINE static V lumaRow(const zidizaz::YcPixel* row) { return _mm256_srai_epi16(Avx2::loadLuma(row), 4); }
    // Of a pair of rows, the 4:2:0 chroma of the even columns
    // ((upper + lower) >> 5, the sum in 32 bits): Cb, then Cr.
    ZIDIZAZ_SIMD_INLINE static V chromaRow(const zidizaz::YcPixel* upper, const zidizaz::YcPixel* lower) {
        V y, ub, ur, lb, lr;
        loadPixels16(upper, y, ub, ur);
        loadPixels16(lower, y, lb, lr);
        return chroma(ub, lb, ur, lr);
    }
    // One pixel row back: the luma pair's row, and the chroma row doubled
    // across column pairs, each value times 16 (within 16 bits for values
    // in [-256, 255]).
    ZIDIZAZ_SIMD_INLINE static void storeRow(zidizaz::YcPixel* row, V luma, V chroma) {
        const V c = _mm256_slli_epi16(chroma, 4);
        // Per half: (Cb or Cr) values 0..3 doubled, and 4..7 doubled.
        const V first = _mm256_unpacklo_epi16(c, c), second = _mm256_unpackhi_epi16(c, c);
        storePixels16(row, _mm256_slli_epi16(luma, 4), _mm256_permute2x128_si256(first, second, 0x20),
                      _mm256_permute2x128_si256(first, second, 0x31));
    }

    // ---- the 16-bit planes of band tiles ----

    ZIDIZAZ_SIMD_INLINE static V lumaPlaneRow(const std::int16_t* row) { return _mm256_srai_epi16(load(row), 4); }
    ZIDIZAZ_SIMD_INLINE static V chromaPlaneRow(const std::int16_t* cbUpper, const std::int16_t* cbLower,
                                                const std::int16_t* crUpper, const std::int16_t* crLower) {
        return chroma(load(cbUpper), load(cbLower), load(crUpper), load(crLower));
    }
    ZIDIZAZ_SIMD_INLINE static void storeLumaPlaneRow(std::int16_t* row, V luma) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_slli_epi16(luma, 4));
    }
    // The eight Cb and eight Cr values times 16 into their half-resolution rows.
    ZIDIZAZ_SIMD_INLINE static void storeChromaHalfRows(std::int16_t* cb, std::int16_t* cr, V chroma) {
        const V c = _mm256_slli_epi16(chroma, 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb), _mm256_castsi256_si128(c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr), _mm256_extracti128_si256(c, 1));
    }

private:
    ZIDIZAZ_SIMD_INLINE static V load(const std::int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    ZIDIZAZ_SIMD_INLINE static V evenLanes(V v16) { return _mm256_srai_epi32(_mm256_slli_epi32(v16, 16), 16); }
    // Sixteen values of each plane in two rows to the eight Cb then eight Cr values.
    ZIDIZAZ_SIMD_INLINE static V chroma(V cbUpper, V cbLower, V crUpper, V crLower) {
        const V cb = _mm256_srai_epi32(_mm256_add_epi32(evenLanes(cbUpper), evenLanes(cbLower)), 5);
        const V cr = _mm256_srai_epi32(_mm256_add_epi32(evenLanes(crUpper), evenLanes(crLower)), 5);
        // Within [-2048, 2047]: the pack is exact; it leaves Cb 0..3, Cr
        // 0..3 | Cb 4..7, Cr 4..7, and the permutation puts Cb first.
        return _mm256_permute4x64_epi64(_mm256_packs_epi32(cb, cr), 0xD8);
    }
};

}  // namespace
