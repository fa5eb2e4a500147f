// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// One pixel row of a full macroblock to the rows of two blocks at once and
// back, with AVX-512: the fast twin of the inner loops of gatherMacroblock
// and scatterMacroblock (low_band/macroblock.cpp), over Avx512PairRow vectors
// (common/x86/simd_avx512.h). A macroblock is three pairs of blocks: the
// two upper luma blocks, the two lower ones, and Cb with Cr; a pixel row's
// sixteen luma values are the row of a luma pair as they stand. Only for
// files built with the AVX-512 flags.

#include <immintrin.h>

#include <cstdint>

#include "common/simd_inline.h"
#include "common/x86/simd_avx2.h"
#include "common/x86/simd_avx512.h"
#include "common/yc_pixel.h"

namespace {

struct MacroblockRowsAvx512 {
    using V = __m512i;

    // ---- interleaved pixels ----

    // The luma of pixels 0..15 on the 8-bit scale (Y >> 4): a luma pair's row.
    ZIDIZAZ_SIMD_INLINE static V lumaRow(const zidizaz::YcPixel* row) {
        __m256i y, cb, cr;
        loadPixels16(row, y, cb, cr);
        return _mm512_cvtepi16_epi32(_mm256_srai_epi16(y, 4));
    }
    // Of a pair of rows, the 4:2:0 chroma of the even columns
    // ((upper + lower) >> 5): the row of the chroma pair, Cb then Cr.
    ZIDIZAZ_SIMD_INLINE static V chromaRow(const zidizaz::YcPixel* upper, const zidizaz::YcPixel* lower) {
        __m256i y, ub, ur, lb, lr;
        loadPixels16(upper, y, ub, ur);
        loadPixels16(lower, y, lb, lr);
        return _mm512_srai_epi32(_mm512_add_epi32(evenLanes(ub, ur), evenLanes(lb, lr)), 5);
    }
    // One pixel row back: the luma pair's row, and the chroma pair's row
    // (Cb, Cr) doubled across column pairs, each value times 16.
    ZIDIZAZ_SIMD_INLINE static void storeRow(zidizaz::YcPixel* row, V luma, V chroma) {
        // Values in [-256, 255]: times 16 they fit 16 bits, truncating is exact.
        const __m256i y = _mm512_cvtepi32_epi16(_mm512_slli_epi32(luma, 4));
        const V doubled = doubledChroma(chroma);
        storePixels16(row, y, _mm512_castsi512_si256(doubled), _mm512_extracti64x4_epi64(doubled, 1));
    }

    // ---- the 16-bit planes of band tiles ----

    ZIDIZAZ_SIMD_INLINE static V lumaPlaneRow(const std::int16_t* row) {
        return _mm512_cvtepi16_epi32(_mm256_srai_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)), 4));
    }
    ZIDIZAZ_SIMD_INLINE static V chromaPlaneRow(const std::int16_t* cbUpper, const std::int16_t* cbLower,
                                                const std::int16_t* crUpper, const std::int16_t* crLower) {
        auto load = [](const std::int16_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); };
        return _mm512_srai_epi32(
            _mm512_add_epi32(evenLanes(load(cbUpper), load(crUpper)), evenLanes(load(cbLower), load(crLower))), 5);
    }
    // Sixteen luma values times 16, and the eight Cb and eight Cr values
    // times 16 into their half-resolution rows.
    ZIDIZAZ_SIMD_INLINE static void storeLumaPlaneRow(std::int16_t* row, V luma) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm512_cvtepi32_epi16(_mm512_slli_epi32(luma, 4)));
    }
    ZIDIZAZ_SIMD_INLINE static void storeChromaHalfRows(std::int16_t* cb, std::int16_t* cr, V chroma) {
        const __m256i values = _mm512_cvtepi32_epi16(_mm512_slli_epi32(chroma, 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb), _mm256_castsi256_si128(values));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr), _mm256_extracti128_si256(values, 1));
    }

private:
    // The even lanes of sixteen 16-bit values of Cb and of Cr, sign-extended:
    // eight Cb values, then eight Cr values.
    ZIDIZAZ_SIMD_INLINE static V evenLanes(__m256i cb, __m256i cr) {
        const V both = _mm512_inserti64x4(_mm512_castsi256_si512(cb), cr, 1);
        return _mm512_srai_epi32(_mm512_slli_epi32(both, 16), 16);
    }
    // Each of the sixteen values (Cb, then Cr) times 16 into both 16-bit
    // halves of its lane: sixteen Cb pixels, then sixteen Cr pixels.
    ZIDIZAZ_SIMD_INLINE static V doubledChroma(V chroma) {
        const V scaled = _mm512_slli_epi32(chroma, 4);
        return _mm512_or_si512(_mm512_and_si512(scaled, _mm512_set1_epi32(0xFFFF)), _mm512_slli_epi32(scaled, 16));
    }
};

}  // namespace
