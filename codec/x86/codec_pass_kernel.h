#pragma once
// The fast codec pass, written once over an 8x32-bit row type R
// (common/x86/simd_sse2.h, common/x86/simd_avx2.h) and compiled once per instruction
// set, local to each kernel file.
//
// A block is eight row vectors. Each eight-point kernel runs on all eight
// rows (or columns) at once, with a transpose before each pass, so the
// arithmetic is that of the reference kernels lane by lane: 32-bit adds,
// subtracts and products that wrap, arithmetic shifts, the same rounding
// constants in the same places. Where that differs in form it is exact:
//  - The inverse transform always runs its kernel: the reference's shortcut
//    for a row or column whose higher frequencies are zero gives exactly
//    the kernel's values, because the dequantised coefficients lie in
//    [-2048, 2047] and the first pass stays below 2^18.
//  - Quantiser for weight 8: 16F + 4 and the level times 8 wrap like the
//    reference; truncating division by 8 and 16 as a shift of the value
//    plus (divisor - 1) when negative.
//  - Quantiser for weight 4095: every level beyond +-9 saturates to the same
//    coefficient after dequantisation (9 * 4095 / 16 > 2047), so t = 16F +
//    2047 is first limited to [-36855, 36855] (= +-9 * 4095), where the
//    single-precision product t * (1/4095 rounded) truncates to exactly
//    t / 4095 (tests/speed checks every t of that range).
//  - Mismatch control needs only the parity of the block sum: the XOR of
//    the low bits of all 64 values.

#include <cstdint>

#include "common/simd_inline.h"
#include "common/yc_pixel.h"

namespace {

template <class R>
class CodecPassKernel {
public:
    using V = typename R::V;

    static void run(const zidizaz::YcPixel* source, std::int32_t width, std::int32_t height, std::int32_t stride,
                    zidizaz::YcPixel* recon, std::int32_t reconStride, std::int32_t firstRow, std::int32_t endRow) {
        for (std::int32_t row = firstRow; row < endRow; ++row) {
            const std::int32_t y = row * 16;
            for (std::int32_t x = 0; x < width; x += 16) {
                // Sixteen rows far apart are more streams than the hardware
                // follows: fetch those of the macroblock after next ahead.
                if (x + 32 < width) {
                    const std::int32_t rows = height - y < 16 ? height - y : 16;
                    // The first and the last byte of that macroblock's part of a row.
                    const std::int32_t last = (width - (x + 32) < 16 ? width - (x + 32) : 16) * 6 - 1;
                    for (std::int32_t py = 0; py < rows; ++py) {
                        const char* ahead = reinterpret_cast<const char*>(source + (y + py) * stride + x + 32);
                        R::prefetch(ahead);
                        R::prefetch(ahead + last);
                        R::prefetch(reinterpret_cast<const char*>(recon + (y + py) * reconStride + x + 32));
                        // reconFrame holds whole macroblocks: all 96 bytes exist.
                        R::prefetch(reinterpret_cast<const char*>(recon + (y + py) * reconStride + x + 32) + 95);
                    }
                }
                V blocks[6][8];
                const YcPixelPtr corner = source + y * stride + x;
                if (width - x >= 16 && height - y >= 16)
                    gatherFull(corner, stride, blocks);
                else
                    gatherPartial(corner, stride, width - x, height - y, blocks);
                for (int b = 0; b < 6; ++b) roundTrip(blocks[b]);
                scatter(blocks, recon + y * reconStride + x, reconStride);
            }
        }
    }

private:
    using YcPixelPtr = const zidizaz::YcPixel*;

    static void gatherFull(YcPixelPtr corner, std::int32_t stride, V blocks[6][8]) {
        for (int py = 0; py < 16; ++py) {
            const int top = py / 8 * 2;
            R::lumaRow(corner + py * stride, blocks[top][py % 8], blocks[top + 1][py % 8]);
        }
        for (int r = 0; r < 8; ++r)
            R::chromaRow(corner + 2 * r * stride, corner + (2 * r + 1) * stride, blocks[4][r], blocks[5][r]);
    }

    // An edge macroblock: only the pixels inside the frame feed values, the
    // rest of every block stays zero (as the reference gather leaves it).
    static void gatherPartial(YcPixelPtr corner, std::int32_t stride, std::int32_t remainingWidth,
                              std::int32_t remainingHeight, V blocks[6][8]) {
        alignas(32) std::int32_t values[6][64] = {};
        const std::int32_t cw = remainingWidth < 16 ? remainingWidth : 16;
        const std::int32_t ch = remainingHeight < 16 ? remainingHeight : 16;
        for (std::int32_t py = 0; py < ch; ++py)
            for (std::int32_t px = 0; px < cw; ++px)
                values[py / 8 * 2 + px / 8][py % 8 * 8 + px % 8] = std::int32_t{corner[py * stride + px].y} >> 4;
        const std::int32_t chromaColumns = cw / 2 < 8 ? cw / 2 : 8;
        const std::int32_t chromaRows = ch / 2 < 8 ? ch / 2 : 8;
        for (std::int32_t r = 0; r < chromaRows; ++r) {
            const zidizaz::YcPixel* upper = corner + 2 * r * stride;
            const zidizaz::YcPixel* lower = upper + stride;
            for (std::int32_t c = 0; c < chromaColumns; ++c) {
                values[4][8 * r + c] = (std::int32_t{upper[2 * c].cb} + std::int32_t{lower[2 * c].cb}) >> 5;
                values[5][8 * r + c] = (std::int32_t{upper[2 * c].cr} + std::int32_t{lower[2 * c].cr}) >> 5;
            }
        }
        for (int b = 0; b < 6; ++b)
            for (int r = 0; r < 8; ++r) blocks[b][r] = R::load(values[b] + 8 * r);
    }

    static void scatter(V blocks[6][8], zidizaz::YcPixel* corner, std::int32_t stride) {
        for (int py = 0; py < 16; ++py) {
            const int top = py / 8 * 2;
            R::storeRow(corner + py * stride, blocks[top][py % 8], blocks[top + 1][py % 8], blocks[4][py / 2],
                        blocks[5][py / 2]);
        }
    }

    static void roundTrip(V r[8]) {
        R::transpose(r);
        forwardPass<true>(r);
        R::transpose(r);
        forwardPass<false>(r);
        quantiseRoundTrip(r);
        R::transpose(r);
        inversePass<true>(r);
        R::transpose(r);
        inversePass<false>(r);
    }

    template <bool kRows>
    static void forwardPass(V x[8]) {
        const V a0 = R::add(x[0], x[7]), a1 = R::add(x[1], x[6]), a2 = R::add(x[2], x[5]), a3 = R::add(x[3], x[4]);
        const V b0 = R::sub(x[0], x[7]), b1 = R::sub(x[1], x[6]), b2 = R::sub(x[2], x[5]), b3 = R::sub(x[3], x[4]);

        const V e0 = R::add(a0, a3), e3 = R::sub(a0, a3), e1 = R::add(a1, a2), e2 = R::sub(a1, a2);
        const V d0 = R::add(e0, e1), d4 = R::sub(e0, e1);
        const V m = R::mul(R::add(e2, e3), 4433);
        const V p2 = R::add(m, R::mul(e3, 6269));
        const V p6 = R::sub(m, R::mul(e2, 15136));

        const V z1 = R::add(b3, b0), z2 = R::add(b2, b1), z3 = R::add(b3, b1), z4 = R::add(b2, b0);
        const V z5 = R::mul(R::add(z3, z4), 9632);
        const V mz1 = R::mul(z1, 7372), mz2 = R::mul(z2, 20995), mz3 = R::mul(z3, 16069), mz4 = R::mul(z4, 3196);
        const V p7 = R::add(R::sub(R::sub(R::mul(b3, 2446), mz1), mz3), z5);
        const V p5 = R::add(R::sub(R::sub(R::mul(b2, 16819), mz2), mz4), z5);
        const V p3 = R::add(R::sub(R::sub(R::mul(b1, 25171), mz2), mz3), z5);
        const V p1 = R::add(R::sub(R::sub(R::mul(b0, 12298), mz1), mz4), z5);

        if (kRows) {
            x[0] = R::slli(d0, 4);
            x[4] = R::slli(d4, 4);
            x[1] = R::srai(p1, 9);
            x[2] = R::srai(p2, 9);
            x[3] = R::srai(p3, 9);
            x[5] = R::srai(p5, 9);
            x[6] = R::srai(p6, 9);
            x[7] = R::srai(p7, 9);
        } else {
            const V half7 = R::set(64), half20 = R::set(524288);
            x[0] = R::srai(R::add(d0, half7), 7);
            x[4] = R::srai(R::add(d4, half7), 7);
            x[1] = R::srai(R::add(p1, half20), 20);
            x[2] = R::srai(R::add(p2, half20), 20);
            x[3] = R::srai(R::add(p3, half20), 20);
            x[5] = R::srai(R::add(p5, half20), 20);
            x[6] = R::srai(R::add(p6, half20), 20);
            x[7] = R::srai(R::add(p7, half20), 20);
        }
    }

    template <bool kRows>
    static void inversePass(V y[8]) {
        const V m = R::mul(R::add(y[2], y[6]), 4433);
        const V c2 = R::sub(m, R::mul(y[6], 15136));
        const V c3 = R::add(m, R::mul(y[2], 6269));
        const V c0 = R::slli(R::add(y[0], y[4]), 13);
        const V c1 = R::slli(R::sub(y[0], y[4]), 13);
        const V f0 = R::add(c0, c3), f3 = R::sub(c0, c3), f1 = R::add(c1, c2), f2 = R::sub(c1, c2);

        const V z1 = R::add(y[7], y[1]), z2 = R::add(y[5], y[3]), z3 = R::add(y[7], y[3]), z4 = R::add(y[5], y[1]);
        const V z5 = R::mul(R::add(z3, z4), 9632);
        const V mz1 = R::mul(z1, 7372), mz2 = R::mul(z2, 20995), mz3 = R::mul(z3, 16069), mz4 = R::mul(z4, 3196);
        const V g0 = R::add(R::sub(R::sub(R::mul(y[7], 2446), mz1), mz3), z5);
        const V g1 = R::add(R::sub(R::sub(R::mul(y[5], 16819), mz2), mz4), z5);
        const V g2 = R::add(R::sub(R::sub(R::mul(y[3], 25171), mz2), mz3), z5);
        const V g3 = R::add(R::sub(R::sub(R::mul(y[1], 12298), mz1), mz4), z5);

        const V q[8] = {R::add(f0, g3), R::add(f1, g2), R::add(f2, g1), R::add(f3, g0),
                        R::sub(f3, g0), R::sub(f2, g1), R::sub(f1, g2), R::sub(f0, g3)};
        if (kRows) {
            for (int k = 0; k < 8; ++k) y[k] = R::srai(q[k], 9);
        } else {
            const V half20 = R::set(524288);
            for (int k = 0; k < 8; ++k) y[k] = R::clamp(R::srai(R::add(q[k], half20), 20), -256, 255);
        }
    }

    // Truncating division by 2^n of a 32-bit value.
    static V divideByPowerOfTwo(V v, int n) { return R::srai(R::add(v, R::and_(R::srai(v, 31), R::set((1 << n) - 1))), n); }

    // Weight 8 (the six lowest frequencies): level (16F + 4) / 8, back as
    // (level * 8) / 16, saturated.
    static V fineRoundTrip(V f) {
        const V level = divideByPowerOfTwo(R::add(R::slli(f, 4), R::set(4)), 3);
        return R::clamp(divideByPowerOfTwo(R::slli(level, 3), 4), -2048, 2047);
    }

    // Weight 4095: level (16F + 2047) / 4095, back as (level * 4095) / 16, saturated.
    static V coarseRoundTrip(V f) {
        const V t = R::clamp(R::add(R::slli(f, 4), R::set(2047)), -36855, 36855);
        const V level = R::mulTruncFloat(t, 1.0f / 4095.0f);
        const V value = R::sub(R::slli(level, 12), level);
        return R::clamp(divideByPowerOfTwo(value, 4), -2048, 2047);
    }

    static void quantiseRoundTrip(V r[8]) {
        // Lanes of rows 0..2 at weight 8 (u + v <= 2, u being the lane), and
        // the DC coefficient, which is only saturated.
        alignas(32) static constexpr std::int32_t kFineLanes[3][8] = {
            {0, -1, -1, 0, 0, 0, 0, 0}, {-1, -1, 0, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0, 0, 0}};
        alignas(32) static constexpr std::int32_t kDcLane[8] = {-1, 0, 0, 0, 0, 0, 0, 0};
        // Rows 3..7 are weight 4095 throughout. In smooth blocks all their
        // coefficients lie in [-128, 127], inside the dead zone [-383, 127]
        // (level 0, back as 0): one test for the five rows then replaces
        // their round trips. (x + 128 has no bit above the lowest 8 set
        // exactly when x is in [-128, 127].)
        V offsetBits = R::set(0);
        for (int v = 3; v < 8; ++v) offsetBits = R::or_(offsetBits, R::add(r[v], R::set(128)));
        const bool deadRows = R::allZero(R::and_(offsetBits, R::set(~255)));
        for (int v = 0; v < 8; ++v) {
            if (v > 2 && deadRows) {
                r[v] = R::set(0);
                continue;
            }
            const V coarse = coarseRoundTrip(r[v]);
            if (v > 2) {
                r[v] = coarse;
                continue;
            }
            V value = R::blend(R::load(kFineLanes[v]), fineRoundTrip(r[v]), coarse);
            if (v == 0) value = R::blend(R::load(kDcLane), R::clamp(r[0], -2048, 2047), value);
            r[v] = value;
        }

        // Mismatch control on coefficient 63 (row 7, lane 7), without a
        // branch: with an even sum an odd coefficient loses 1, an even one
        // gains 1 (1 - 2 * (F63 & 1)); with an odd sum nothing changes.
        V parity = r[0];
        for (int v = 1; v < 8; ++v) parity = R::xor_(parity, r[v]);
        const std::int32_t sumIsEven = ((R::xorOfLanes(parity) & 1) == 0) ? -1 : 0;
        alignas(32) static constexpr std::int32_t kLastLane[8] = {0, 0, 0, 0, 0, 0, 0, -1};
        const V one = R::set(1);
        const V adjust = R::sub(one, R::slli(R::and_(r[7], one), 1));
        r[7] = R::add(r[7], R::and_(R::and_(adjust, R::load(kLastLane)), R::set(sumIsEven)));
    }
};

}  // namespace
