// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// One pixel row of a full macroblock to block rows and back, with AVX2: the
// fast twin of the inner loops of gatherMacroblock and scatterMacroblock
// (low_band/macroblock.cpp), like macroblock_sse2.h. Only for files built with
// -mavx2.

#include <immintrin.h>

#include "common/simd_inline.h"
#include "common/x86/simd_avx2.h"
#include "common/yc_pixel.h"

namespace {

struct MacroblockRowsAvx2 {
    using V = __m256i;

    // The luma of pixels 0..7 and 8..15 on the 8-bit scale (Y >> 4).
    ZIDIZAZ_SIMD_INLINE static void lumaRow(const zidizaz::YcPixel* row, V& left, V& right) {
        V y, cb, cr;
        loadPixels16(row, y, cb, cr);
        y = _mm256_srai_epi16(y, 4);
        left = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(y));
        right = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(y, 1));
    }

    // Of a pair of rows, the 4:2:0 chroma of the even columns ((upper + lower) >> 5).
    ZIDIZAZ_SIMD_INLINE static void chromaRow(const zidizaz::YcPixel* upper, const zidizaz::YcPixel* lower, V& cb, V& cr) {
        V y, ub, ur, lb, lr;
        loadPixels16(upper, y, ub, ur);
        loadPixels16(lower, y, lb, lr);
        cb = _mm256_srai_epi32(_mm256_add_epi32(evenLanes(ub), evenLanes(lb)), 5);
        cr = _mm256_srai_epi32(_mm256_add_epi32(evenLanes(ur), evenLanes(lr)), 5);
    }

    // One pixel row back: luma values and the row's chroma values, each
    // times 16 in the low 16 bits, chroma doubled across column pairs.
    ZIDIZAZ_SIMD_INLINE static void storeRow(zidizaz::YcPixel* row, V left, V right, V cb, V cr) {
        // Values in [-256, 255]: times 16 they fit 16 bits, packing is exact.
        const V packed = _mm256_packs_epi32(_mm256_slli_epi32(left, 4), _mm256_slli_epi32(right, 4));
        storePixels16(row, _mm256_permute4x64_epi64(packed, 0xD8), doubled(cb), doubled(cr));
    }

    // The same from the 16-bit planes of band tiles: one row of luma, and
    // the chroma of a pair of rows of one plane.
    ZIDIZAZ_SIMD_INLINE static void lumaPlaneRow(const std::int16_t* row, V& left, V& right) {
        const V y = _mm256_srai_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)), 4);
        left = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(y));
        right = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(y, 1));
    }
    ZIDIZAZ_SIMD_INLINE static void chromaPlaneRow(const std::int16_t* upper, const std::int16_t* lower, V& values) {
        const V u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper));
        const V l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower));
        values = _mm256_srai_epi32(_mm256_add_epi32(evenLanes(u), evenLanes(l)), 5);
    }
    // Sixteen luma values times 16, and eight chroma values times 16.
    ZIDIZAZ_SIMD_INLINE static void storeLumaPlaneRow(std::int16_t* row, V left, V right) {
        // Values in [-256, 255]: times 16 they fit 16 bits, packing is exact.
        const V packed = _mm256_packs_epi32(_mm256_slli_epi32(left, 4), _mm256_slli_epi32(right, 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    ZIDIZAZ_SIMD_INLINE static void storeChromaHalfRow(std::int16_t* row, V values) {
        const V scaled = _mm256_slli_epi32(values, 4);
        const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(scaled), _mm256_extracti128_si256(scaled, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row), packed);
    }

private:
    ZIDIZAZ_SIMD_INLINE static V evenLanes(V v16) { return _mm256_srai_epi32(_mm256_slli_epi32(v16, 16), 16); }
    ZIDIZAZ_SIMD_INLINE static V doubled(V v) {
        const V scaled = _mm256_slli_epi32(v, 4);
        return _mm256_or_si256(_mm256_and_si256(scaled, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(scaled, 16));
    }
};

}  // namespace
