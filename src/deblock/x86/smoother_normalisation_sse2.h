// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The smoother's normalisation with SSE2 doubles: the fast twin of the end of
// smoothPixel (deblock/smoother.cpp). r = 1 / total, then
// luma = trunc(sum * r + residual) and chroma = trunc(sum * r), each double
// operation rounded on its own, as the reference rounds them.

#include <emmintrin.h>

#include "common/simd_inline.h"
#include "common/x86/simd_sse2.h"

namespace {

struct SmootherNormalisationSse2 {
    using I = __m128i;

    // Four lanes held as 32-bit integers.
    ZIDIZAZ_SIMD_INLINE static void normalise4(I total, I lumaSum, I residual, I cbSum, I crSum, I& luma, I& cb, I& cr) {
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d r0 = _mm_div_pd(one, _mm_cvtepi32_pd(total));
        const __m128d r1 = _mm_div_pd(one, _mm_cvtepi32_pd(_mm_srli_si128(total, 8)));
        auto scaled = [&](I sum, const __m128d& r, int half) {
            return _mm_mul_pd(_mm_cvtepi32_pd(half == 0 ? sum : _mm_srli_si128(sum, 8)), r);
        };
        const I l0 = _mm_cvttpd_epi32(_mm_add_pd(scaled(lumaSum, r0, 0), _mm_cvtepi32_pd(residual)));
        const I l1 = _mm_cvttpd_epi32(_mm_add_pd(scaled(lumaSum, r1, 1), _mm_cvtepi32_pd(_mm_srli_si128(residual, 8))));
        luma = _mm_unpacklo_epi64(l0, l1);
        cb = _mm_unpacklo_epi64(_mm_cvttpd_epi32(scaled(cbSum, r0, 0)), _mm_cvttpd_epi32(scaled(cbSum, r1, 1)));
        cr = _mm_unpacklo_epi64(_mm_cvttpd_epi32(scaled(crSum, r0, 0)), _mm_cvttpd_epi32(scaled(crSum, r1, 1)));
    }

    // Eight 16-bit lanes each of total and residual, the sums in the order
    // the multiply-adds give them (unpacklo16, unpackhi16 halves).
    ZIDIZAZ_SIMD_INLINE static void normalise(I total16, const I lumaSum[2], I residual16, const I cbSum[2],
                                              const I crSum[2], I& luma, I& cb, I& cr) {
        I l[2], b[2], c[2];
        normalise4(_mm_unpacklo_epi16(total16, _mm_setzero_si128()), lumaSum[0], Sse2::widenLo(residual16),
                   cbSum[0], crSum[0], l[0], b[0], c[0]);
        normalise4(_mm_unpackhi_epi16(total16, _mm_setzero_si128()), lumaSum[1], Sse2::widenHi(residual16),
                   cbSum[1], crSum[1], l[1], b[1], c[1]);
        luma = Sse2::narrowWrap(l[0], l[1]);
        cb = Sse2::narrowWrap(b[0], b[1]);
        cr = Sse2::narrowWrap(c[0], c[1]);
    }
};

}  // namespace
