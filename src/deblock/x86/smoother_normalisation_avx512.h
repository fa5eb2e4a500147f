// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The smoother's normalisation with AVX-512 doubles: the fast twin of the end
// of smoothPixel (deblock/smoother.cpp), rounded operation by operation like
// smoother_normalisation_sse2.h, eight doubles a step. Only for files built
// with the AVX-512 flags.

#include <immintrin.h>

#include "common/simd_inline.h"
#include "common/x86/simd_avx512.h"

namespace {

struct SmootherNormalisationAvx512 {
    using I = __m512i;

    // Sixteen lanes held as 32-bit integers, as two groups of eight doubles.
    ZIDIZAZ_SIMD_INLINE static void normalise16(I total, I lumaSum, I residual, I cbSum, I crSum, I& luma, I& cb,
                                                I& cr) {
        const __m512d one = _mm512_set1_pd(1.0);
        auto low = [](I v) { return _mm512_cvtepi32_pd(_mm512_castsi512_si256(v)); };
        auto high = [](I v) { return _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1)); };
        auto join = [](__m256i lo, __m256i hi) { return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1); };
        const __m512d r0 = _mm512_div_pd(one, low(total));
        const __m512d r1 = _mm512_div_pd(one, high(total));
        luma = join(_mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(low(lumaSum), r0), low(residual))),
                    _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(high(lumaSum), r1), high(residual))));
        cb = join(_mm512_cvttpd_epi32(_mm512_mul_pd(low(cbSum), r0)), _mm512_cvttpd_epi32(_mm512_mul_pd(high(cbSum), r1)));
        cr = join(_mm512_cvttpd_epi32(_mm512_mul_pd(low(crSum), r0)), _mm512_cvttpd_epi32(_mm512_mul_pd(high(crSum), r1)));
    }

    // Thirty-two 16-bit lanes each of total and residual, the sums in the
    // order the multiply-adds give them (unpacklo16, unpackhi16 halves).
    ZIDIZAZ_SIMD_INLINE static void normalise(I total16, const I lumaSum[2], I residual16, const I cbSum[2],
                                              const I crSum[2], I& luma, I& cb, I& cr) {
        I l[2], b[2], c[2];
        normalise16(_mm512_unpacklo_epi16(total16, _mm512_setzero_si512()), lumaSum[0], Avx512::widenLo(residual16),
                    cbSum[0], crSum[0], l[0], b[0], c[0]);
        normalise16(_mm512_unpackhi_epi16(total16, _mm512_setzero_si512()), lumaSum[1], Avx512::widenHi(residual16),
                    cbSum[1], crSum[1], l[1], b[1], c[1]);
        luma = Avx512::narrowWrap(l[0], l[1]);
        cb = Avx512::narrowWrap(b[0], b[1]);
        cr = Avx512::narrowWrap(c[0], c[1]);
    }
};

}  // namespace
