// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// One pixel row of a full macroblock to block rows and back, with SSE2: the
// fast twin of the inner loops of gatherMacroblock and scatterMacroblock
// (low_band/macroblock.cpp), for the rows of a macroblock wholly inside the
// frame. Block rows are Sse2Row vectors (eight 32-bit lanes as two registers).

#include <emmintrin.h>

#include "common/simd_inline.h"
#include "common/x86/simd_sse2.h"
#include "common/yc_pixel.h"

namespace {

struct MacroblockRowsSse2 {
    using V = Sse2Row::V;

    // The luma of pixels 0..7 and 8..15 on the 8-bit scale (Y >> 4).
    ZIDIZAZ_SIMD_INLINE static void lumaRow(const zidizaz::YcPixel* row, V& left, V& right) {
        __m128i y, cb, cr;
        loadPixels8(row, y, cb, cr);
        y = _mm_srai_epi16(y, 4);
        left = V{Sse2::widenLo(y), Sse2::widenHi(y)};
        loadPixels8(row + 8, y, cb, cr);
        y = _mm_srai_epi16(y, 4);
        right = V{Sse2::widenLo(y), Sse2::widenHi(y)};
    }

    // Of a pair of rows, the 4:2:0 chroma of the even columns ((upper + lower) >> 5).
    ZIDIZAZ_SIMD_INLINE static void chromaRow(const zidizaz::YcPixel* upper, const zidizaz::YcPixel* lower, V& cb, V& cr) {
        __m128i y, ub, ur, lb, lr;
        __m128i halves[2][2];
        for (int h = 0; h < 2; ++h) {
            loadPixels8(upper + 8 * h, y, ub, ur);
            loadPixels8(lower + 8 * h, y, lb, lr);
            halves[0][h] = _mm_srai_epi32(_mm_add_epi32(evenLanes(ub), evenLanes(lb)), 5);
            halves[1][h] = _mm_srai_epi32(_mm_add_epi32(evenLanes(ur), evenLanes(lr)), 5);
        }
        cb = V{halves[0][0], halves[0][1]};
        cr = V{halves[1][0], halves[1][1]};
    }

    // One pixel row back: luma values and the row's chroma values, each
    // times 16 in the low 16 bits, chroma doubled across column pairs.
    ZIDIZAZ_SIMD_INLINE static void storeRow(zidizaz::YcPixel* row, V left, V right, V cb, V cr) {
        // Values lie in [-256, 255]: times 16 they fit 16 bits, so packing
        // with saturation is exact.
        const __m128i yl = _mm_packs_epi32(_mm_slli_epi32(left.lo, 4), _mm_slli_epi32(left.hi, 4));
        const __m128i yr = _mm_packs_epi32(_mm_slli_epi32(right.lo, 4), _mm_slli_epi32(right.hi, 4));
        storePixels8(row, yl, doubled(cb.lo), doubled(cr.lo), 8, true);
        storePixels8(row + 8, yr, doubled(cb.hi), doubled(cr.hi), 8, false);
    }

private:
    ZIDIZAZ_SIMD_INLINE static __m128i evenLanes(__m128i v16) { return _mm_srai_epi32(_mm_slli_epi32(v16, 16), 16); }
    ZIDIZAZ_SIMD_INLINE static __m128i doubled(__m128i v) {
        const __m128i scaled = _mm_slli_epi32(v, 4);
        return _mm_or_si128(_mm_and_si128(scaled, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(scaled, 16));
    }
};

}  // namespace
