// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The smoother's normalisation with AVX2 doubles: the fast twin of the end of
// smoothPixel (deblock/smoother.cpp), rounded operation by operation like
// smoother_normalisation_sse2.h. Only for files built with -mavx2.

#include <immintrin.h>

#include "common/simd_inline.h"
#include "common/x86/simd_avx2.h"

namespace {

struct SmootherNormalisationAvx2 {
    using I = __m256i;

    // Eight lanes held as 32-bit integers.
    ZIDIZAZ_SIMD_INLINE static void normalise8(I total, I lumaSum, I residual, I cbSum, I crSum, I& luma, I& cb, I& cr) {
        const __m256d one = _mm256_set1_pd(1.0);
        auto low = [](I v) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)); };
        auto high = [](I v) { return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)); };
        const __m256d r0 = _mm256_div_pd(one, low(total));
        const __m256d r1 = _mm256_div_pd(one, high(total));
        const __m128i l0 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(low(lumaSum), r0), low(residual)));
        const __m128i l1 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(high(lumaSum), r1), high(residual)));
        luma = _mm256_set_m128i(l1, l0);
        cb = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_mul_pd(high(cbSum), r1)),
                              _mm256_cvttpd_epi32(_mm256_mul_pd(low(cbSum), r0)));
        cr = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_mul_pd(high(crSum), r1)),
                              _mm256_cvttpd_epi32(_mm256_mul_pd(low(crSum), r0)));
    }

    // Sixteen 16-bit lanes each of total and residual, the sums in the order
    // the multiply-adds give them (unpacklo16, unpackhi16 halves).
    ZIDIZAZ_SIMD_INLINE static void normalise(I total16, const I lumaSum[2], I residual16, const I cbSum[2],
                                              const I crSum[2], I& luma, I& cb, I& cr) {
        I l[2], b[2], c[2];
        normalise8(_mm256_unpacklo_epi16(total16, _mm256_setzero_si256()), lumaSum[0], Avx2::widenLo(residual16),
                   cbSum[0], crSum[0], l[0], b[0], c[0]);
        normalise8(_mm256_unpackhi_epi16(total16, _mm256_setzero_si256()), lumaSum[1], Avx2::widenHi(residual16),
                   cbSum[1], crSum[1], l[1], b[1], c[1]);
        luma = Avx2::narrowWrap(l[0], l[1]);
        cb = Avx2::narrowWrap(b[0], b[1]);
        cr = Avx2::narrowWrap(c[0], c[1]);
    }
};

}  // namespace
