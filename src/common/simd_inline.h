// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The fast kernels are written as many small vector steps; every one of them
// must melt into the loop that uses it, or the vectors make a round trip
// through memory at each call. The compiler's own limits give up too early
// on the large unrolled loops, so the steps insist.
#define ZIDIZAZ_SIMD_INLINE __attribute__((always_inline))
