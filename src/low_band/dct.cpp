// SPDX-License-Identifier: BSD-2-Clause
// The integer 8x8 DCT pair. All arithmetic is 32-bit two's complement that
// wraps on overflow (unsigned internally, the way common/wrapping_arithmetic.h
// wraps every value of the filter), with arithmetic right shifts for the
// descaling. The kernels are long sums of products, so they are written over
// uint32 lanes directly rather than through wrapAdd and wrapMul one operation
// at a time; shiftWrapped is the way back to a signed value.
//
// Bit budget. The multipliers carry 13 fraction bits (low_band/dct_multipliers.h).
// The forward row pass keeps 4 fraction bits, so the column pass's sums carry
// 13 + 4 + 3 = 20 bits over the orthonormal coefficient (3 for the scale of
// the 8-point transform), and those sums, before the shift by 20, are the
// widest values of the transform. For samples in their nominal ranges (luma
// 0..256 and chroma -128..128 on this 8-bit scale) no orthonormal coefficient
// but DC exceeds 1024 in magnitude (the bound is reached by the checkerboard
// of 0 and 256), so no such sum exceeds 2^30, half the signed 32-bit range,
// rounding term included. DC goes through the shorter path (its sum is 8 x
// 2048 x 16 before the shift by 7). Partial sums may wrap on the way without
// harm: only the final sum before a shift must fit a signed 32-bit value,
// and arithmetic modulo 2^32 gives that sum exactly. The inverse's widest sums
// are again the column pass's, sample x 2^20 before the shift by 20; the
// coefficients the quantiser leaves for nominal samples rebuild samples near
// the nominal range, far inside 2^11. Samples from the far ends of the 16-bit
// working range (+-2048 after the shift by 4) can take a sum past 2^31: it
// then wraps, deterministically and the same at every instruction-set level.
//
// Fast twins: low_band/x86/dct_vectors.h (32-bit lanes, the rows of one or two
// blocks at a time) and low_band/x86/dct_words.h (16-bit operands, two or four
// blocks, where the operands provably fit 16 bits).

#include "low_band/dct.h"

#include <initializer_list>

#include "low_band/dct_multipliers.h"
#include "common/wrapping_arithmetic.h"

namespace zidizaz {
namespace {

using u32 = std::uint32_t;

// The forward eight-point kernel, before descaling: D0 and D4 carry no
// multiplier, the other six outputs carry the 13 fraction bits of theirs.
struct ForwardKernelOutput {
    u32 d0, d4;
    u32 p[8];  // p[1], p[2], p[3], p[5], p[6], p[7] are used
};

ForwardKernelOutput forwardKernel(const u32 x[8]) {
    const u32 a0 = x[0] + x[7], a1 = x[1] + x[6], a2 = x[2] + x[5], a3 = x[3] + x[4];
    const u32 b0 = x[0] - x[7], b1 = x[1] - x[6], b2 = x[2] - x[5], b3 = x[3] - x[4];

    ForwardKernelOutput out{};
    // Even part.
    const u32 e0 = a0 + a3, e3 = a0 - a3, e1 = a1 + a2, e2 = a1 - a2;
    out.d0 = e0 + e1;
    out.d4 = e0 - e1;
    const u32 m = (e2 + e3) * kFix0_541196100;
    out.p[2] = m + e3 * kFix0_765366865;
    out.p[6] = m - e2 * kFix1_847759065;

    // Odd part.
    const u32 z1 = b3 + b0, z2 = b2 + b1, z3 = b3 + b1, z4 = b2 + b0;
    const u32 z5 = (z3 + z4) * kFix1_175875602;
    out.p[7] = b3 * kFix0_298631336 - z1 * kFix0_899976223 - z3 * kFix1_961570560 + z5;
    out.p[5] = b2 * kFix2_053119869 - z2 * kFix2_562915447 - z4 * kFix0_390180644 + z5;
    out.p[3] = b1 * kFix3_072711026 - z2 * kFix2_562915447 - z3 * kFix1_961570560 + z5;
    out.p[1] = b0 * kFix1_501321110 - z1 * kFix0_899976223 - z4 * kFix0_390180644 + z5;
    return out;
}

// The inverse eight-point kernel: the eight output sums Q0..Q7, each carrying
// 13 fraction bits, from eight values ordered by frequency.
void inverseKernel(const u32 y[8], u32 q[8]) {
    // Even part.
    const u32 m = (y[2] + y[6]) * kFix0_541196100;
    const u32 c2 = m - y[6] * kFix1_847759065;
    const u32 c3 = m + y[2] * kFix0_765366865;
    const u32 c0 = (y[0] + y[4]) * (1u << kDctMultiplierBits);
    const u32 c1 = (y[0] - y[4]) * (1u << kDctMultiplierBits);
    const u32 f0 = c0 + c3, f3 = c0 - c3, f1 = c1 + c2, f2 = c1 - c2;

    // Odd part.
    const u32 z1 = y[7] + y[1], z2 = y[5] + y[3], z3 = y[7] + y[3], z4 = y[5] + y[1];
    const u32 z5 = (z3 + z4) * kFix1_175875602;
    const u32 g0 = y[7] * kFix0_298631336 - z1 * kFix0_899976223 - z3 * kFix1_961570560 + z5;
    const u32 g1 = y[5] * kFix2_053119869 - z2 * kFix2_562915447 - z4 * kFix0_390180644 + z5;
    const u32 g2 = y[3] * kFix3_072711026 - z2 * kFix2_562915447 - z3 * kFix1_961570560 + z5;
    const u32 g3 = y[1] * kFix1_501321110 - z1 * kFix0_899976223 - z4 * kFix0_390180644 + z5;

    q[0] = f0 + g3;
    q[1] = f1 + g2;
    q[2] = f2 + g1;
    q[3] = f3 + g0;
    q[4] = f3 - g0;
    q[5] = f2 - g1;
    q[6] = f1 - g2;
    q[7] = f0 - g3;
}

bool higherFrequenciesAreZero(const u32 y[8]) {
    return (y[1] | y[2] | y[3] | y[4] | y[5] | y[6] | y[7]) == 0;
}

}  // namespace

void forwardDct(std::int32_t* block) {
    u32 x[8];

    // Rows: results keep 4 fraction bits (16 times the kernel values); the
    // shift by 9 removes the multipliers' 13 bits less those 4, flooring.
    for (int r = 0; r < 8; ++r) {
        std::int32_t* row = block + 8 * r;
        for (int k = 0; k < 8; ++k) x[k] = static_cast<u32>(row[k]);
        const ForwardKernelOutput out = forwardKernel(x);
        row[0] = static_cast<std::int32_t>(out.d0 * 16u);
        row[4] = static_cast<std::int32_t>(out.d4 * 16u);
        for (int k : {1, 2, 3, 5, 6, 7}) row[k] = shiftWrapped(out.p[k], 9);
    }

    // Columns: remove the 13 multiplier bits, the 4 fraction bits and 3 more
    // for the orthonormal scale, rounding half up.
    for (int c = 0; c < 8; ++c) {
        for (int k = 0; k < 8; ++k) x[k] = static_cast<u32>(block[8 * k + c]);
        const ForwardKernelOutput out = forwardKernel(x);
        block[8 * 0 + c] = shiftWrapped(out.d0 + 64u, 7);
        block[8 * 4 + c] = shiftWrapped(out.d4 + 64u, 7);
        for (int k : {1, 2, 3, 5, 6, 7}) block[8 * k + c] = shiftWrapped(out.p[k] + 524288u, 20);
    }
}

void inverseDct(std::int32_t* block) {
    std::int32_t work[64];
    u32 y[8];
    u32 q[8];

    // Rows into the work array. A row with only its DC term is flat, and the
    // shortcut gives exactly what the kernel would: Q_k = y0 * 8192.
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 8; ++k) y[k] = static_cast<u32>(block[8 * r + k]);
        if (higherFrequenciesAreZero(y)) {
            const std::int32_t flat = static_cast<std::int32_t>(y[0] * 16u);
            for (int k = 0; k < 8; ++k) work[8 * r + k] = flat;
            continue;
        }
        inverseKernel(y, q);
        for (int k = 0; k < 8; ++k) work[8 * r + k] = shiftWrapped(q[k], 9);
    }

    // Columns back into the block, descaled, rounded half up and clamped.
    for (int c = 0; c < 8; ++c) {
        for (int k = 0; k < 8; ++k) y[k] = static_cast<u32>(work[8 * k + c]);
        if (higherFrequenciesAreZero(y)) {
            const std::int32_t flat = clampSample(shiftWrapped(y[0] + 64u, 7));
            for (int k = 0; k < 8; ++k) block[8 * k + c] = flat;
            continue;
        }
        inverseKernel(y, q);
        for (int k = 0; k < 8; ++k) block[8 * k + c] = clampSample(shiftWrapped(q[k] + 524288u, 20));
    }
}

}  // namespace zidizaz
