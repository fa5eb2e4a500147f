// SPDX-License-Identifier: BSD-2-Clause
// The integer DCT pair against worked examples and against plain kernels
// written here from the factorisation itself: the multipliers are derived from
// their cosine sums (truncated after scaling by 2^13, never rounded), the rows
// go first, and every sum wraps modulo 2^32. A wrong constant, a rounded
// multiplier, a swapped pass order or a misplaced rounding term shows up as a
// mismatch on random blocks; a shortcut that differs from the kernel shows up
// against the shortcut-free inverse.

#include "low_band/dct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>

namespace zidizaz {
namespace {

using Block = std::array<std::int32_t, 64>;
using U32 = std::uint32_t;

// ---- Reference kernels ------------------------------------------------------

U32 fixedPoint(double factor) { return static_cast<U32>(std::floor(factor * 8192.0)); }

double cosine(int k) { return std::cos(k * std::numbers::pi / 16.0); }

struct Multipliers {
    double r2 = std::numbers::sqrt2;
    U32 f0298 = fixedPoint(r2 * (-cosine(1) + cosine(3) + cosine(5) - cosine(7)));
    U32 f0390 = fixedPoint(r2 * (cosine(3) - cosine(5)));
    U32 f0541 = fixedPoint(r2 * cosine(6));
    U32 f0765 = fixedPoint(r2 * (cosine(2) - cosine(6)));
    U32 f0899 = fixedPoint(r2 * (cosine(3) - cosine(7)));
    U32 f1175 = fixedPoint(r2 * cosine(3));
    U32 f1501 = fixedPoint(r2 * (cosine(1) + cosine(3) - cosine(5) - cosine(7)));
    U32 f1847 = fixedPoint(r2 * (cosine(2) + cosine(6)));
    U32 f1961 = fixedPoint(r2 * (cosine(3) + cosine(5)));
    U32 f2053 = fixedPoint(r2 * (cosine(1) + cosine(3) - cosine(5) + cosine(7)));
    U32 f2562 = fixedPoint(r2 * (cosine(1) + cosine(3)));
    U32 f3072 = fixedPoint(r2 * (cosine(1) + cosine(3) + cosine(5) - cosine(7)));
};

const Multipliers& multipliers() {
    static const Multipliers m;
    return m;
}

std::int32_t shiftRight(U32 value, int bits) { return static_cast<std::int32_t>(value) >> bits; }

// The odd part shared by both directions. Forward: (a, b, c, d) = (b3, b2, b1,
// b0) gives (P7, P5, P3, P1); inverse: (y7, y5, y3, y1) gives (g0, g1, g2, g3).
std::array<U32, 4> oddPart(U32 a, U32 b, U32 c, U32 d) {
    const Multipliers& m = multipliers();
    const U32 z1 = a + d, z2 = b + c, z3 = a + c, z4 = b + d;
    const U32 z5 = (z3 + z4) * m.f1175;
    return {a * m.f0298 - z1 * m.f0899 - z3 * m.f1961 + z5, b * m.f2053 - z2 * m.f2562 - z4 * m.f0390 + z5,
            c * m.f3072 - z2 * m.f2562 - z3 * m.f1961 + z5, d * m.f1501 - z1 * m.f0899 - z4 * m.f0390 + z5};
}

std::array<std::int32_t, 8> forwardKernel(const std::array<U32, 8>& x, bool firstPass) {
    const Multipliers& m = multipliers();
    const U32 a0 = x[0] + x[7], a1 = x[1] + x[6], a2 = x[2] + x[5], a3 = x[3] + x[4];
    const U32 b0 = x[0] - x[7], b1 = x[1] - x[6], b2 = x[2] - x[5], b3 = x[3] - x[4];
    const U32 e0 = a0 + a3, e3 = a0 - a3, e1 = a1 + a2, e2 = a1 - a2;
    const U32 d0 = e0 + e1, d4 = e0 - e1;
    const U32 mid = (e2 + e3) * m.f0541;
    const U32 p2 = mid + e3 * m.f0765, p6 = mid - e2 * m.f1847;
    const auto [p7, p5, p3, p1] = oddPart(b3, b2, b1, b0);
    const std::array<U32, 8> p{d0, p1, p2, p3, d4, p5, p6, p7};
    std::array<std::int32_t, 8> out{};
    for (int k = 0; k < 8; ++k) {
        const bool even = k == 0 || k == 4;
        if (firstPass) out[k] = even ? static_cast<std::int32_t>(p[k] * 16u) : shiftRight(p[k], 9);
        else out[k] = even ? shiftRight(p[k] + 64u, 7) : shiftRight(p[k] + 524288u, 20);
    }
    return out;
}

std::array<U32, 8> inverseKernel(const std::array<U32, 8>& y) {
    const Multipliers& m = multipliers();
    const U32 mid = (y[2] + y[6]) * m.f0541;
    const U32 c2 = mid - y[6] * m.f1847, c3 = mid + y[2] * m.f0765;
    const U32 c0 = (y[0] + y[4]) * 8192u, c1 = (y[0] - y[4]) * 8192u;
    const U32 f0 = c0 + c3, f3 = c0 - c3, f1 = c1 + c2, f2 = c1 - c2;
    const auto [g0, g1, g2, g3] = oddPart(y[7], y[5], y[3], y[1]);
    return {f0 + g3, f1 + g2, f2 + g1, f3 + g0, f3 - g0, f2 - g1, f1 - g2, f0 - g3};
}

Block referenceForward(Block block) {
    for (int r = 0; r < 8; ++r) {
        std::array<U32, 8> x{};
        for (int k = 0; k < 8; ++k) x[k] = static_cast<U32>(block[8 * r + k]);
        const auto out = forwardKernel(x, true);
        for (int k = 0; k < 8; ++k) block[8 * r + k] = out[k];
    }
    for (int c = 0; c < 8; ++c) {
        std::array<U32, 8> x{};
        for (int k = 0; k < 8; ++k) x[k] = static_cast<U32>(block[8 * k + c]);
        const auto out = forwardKernel(x, false);
        for (int k = 0; k < 8; ++k) block[8 * k + c] = out[k];
    }
    return block;
}

// The inverse with the kernel run on every row and every column.
Block referenceInverse(const Block& coefficients) {
    Block work{};
    for (int r = 0; r < 8; ++r) {
        std::array<U32, 8> y{};
        for (int k = 0; k < 8; ++k) y[k] = static_cast<U32>(coefficients[8 * r + k]);
        const auto q = inverseKernel(y);
        for (int k = 0; k < 8; ++k) work[8 * r + k] = shiftRight(q[k], 9);
    }
    Block samples{};
    for (int c = 0; c < 8; ++c) {
        std::array<U32, 8> y{};
        for (int k = 0; k < 8; ++k) y[k] = static_cast<U32>(work[8 * k + c]);
        const auto q = inverseKernel(y);
        for (int k = 0; k < 8; ++k) samples[8 * k + c] = std::clamp(shiftRight(q[k] + 524288u, 20), -256, 255);
    }
    return samples;
}

Block forward(Block block) {
    forwardDct(block.data());
    return block;
}

Block inverse(Block block) {
    inverseDct(block.data());
    return block;
}

std::string show(const Block& block) {
    std::string text;
    for (int i = 0; i < 64; ++i) text += std::to_string(block[i]) + (i % 8 == 7 ? "\n" : " ");
    return text;
}

Block randomBlock(std::mt19937& rng, std::int32_t low, std::int32_t high) {
    std::uniform_int_distribution<std::int32_t> value(low, high);
    Block block{};
    for (auto& v : block) v = value(rng);
    return block;
}

// ---- Forward transform ------------------------------------------------------

TEST(ForwardDct, FlatBlockHasOnlyDcOfEightTimesTheSample) {
    for (std::int32_t s : {0, 1, -1, 100, 255, 256, -256, 2047, -2048}) {
        Block block;
        block.fill(s);
        Block expected{};
        expected[0] = 8 * s;
        EXPECT_EQ(forward(block), expected) << "flat block of " << s;
    }
}

TEST(ForwardDct, DcIsTheBlockSumPlusFourOverEightFloored) {
    struct Case {
        std::int32_t sum;
        std::int32_t dc;
    };
    for (const Case& c : {Case{4, 1}, Case{3, 0}, Case{-4, 0}, Case{-5, -1}, Case{11, 1}, Case{12, 2}, Case{-12, -1},
                          Case{-13, -2}}) {
        // The same sum, once in one sample and once spread over two.
        Block single{};
        single[27] = c.sum;
        Block spread{};
        spread[5] = c.sum + 300;
        spread[58] = -300;
        EXPECT_EQ(forward(single)[0], c.dc) << "sum " << c.sum << " in one sample";
        EXPECT_EQ(forward(spread)[0], c.dc) << "sum " << c.sum << " spread";
    }
}

TEST(ForwardDct, RampsGiveTheirFirstRowOrColumnOnly) {
    const std::array<std::int32_t, 8> ramp{448, -292, 0, -30, 0, -9, 0, -2};
    Block horizontal{}, vertical{};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            horizontal[8 * r + c] = 16 * c;
            vertical[8 * r + c] = 16 * r;
        }
    Block expectedHorizontal{}, expectedVertical{};
    for (int k = 0; k < 8; ++k) {
        expectedHorizontal[k] = ramp[k];
        expectedVertical[8 * k] = ramp[k];
    }
    EXPECT_EQ(forward(horizontal), expectedHorizontal) << show(forward(horizontal));
    EXPECT_EQ(forward(vertical), expectedVertical) << show(forward(vertical));
}

TEST(ForwardDct, ImpulseGivesKnownRowsAndASymmetricBlock) {
    Block impulse{};
    impulse[0] = 100;
    const Block out = forward(impulse);
    const std::array<std::int32_t, 16> rows01{13, 17, 16, 15, 13, 10, 7, 3, 17, 24, 23, 20, 17, 14, 9, 5};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], rows01[i]) << "index " << i << "\n" << show(out);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) EXPECT_EQ(out[8 * v + u], out[8 * u + v]) << "v " << v << " u " << u;
}

// Compares against the kernel built from the cosine formulas. Sample ranges:
// the nominal 8-bit scale, the signed 9-bit scale, and any pixel's range with
// a spread that keeps every sum inside 32 bits.
TEST(ForwardDct, MatchesTheFormulaDerivedKernelOnRandomBlocks) {
    std::mt19937 rng(20240611);
    for (int i = 0; i < 6000; ++i) {
        Block block;
        if (i % 3 == 0) block = randomBlock(rng, 0, 255);
        else if (i % 3 == 1) block = randomBlock(rng, -256, 255);
        else {
            const std::int32_t low = std::uniform_int_distribution<std::int32_t>(-2048, 2047 - 399)(rng);
            block = randomBlock(rng, low, low + 399);
        }
        ASSERT_EQ(forward(block), referenceForward(block)) << "input\n" << show(block);
    }
}

// Blocks far outside the pixel ranges overflow 32 bits on the way; the result
// is still defined, by wrap-around, and must not depend on the compiler.
TEST(ForwardDct, WrapsModulo32BitsOnExtremeInput) {
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        const Block block = i % 2 ? randomBlock(rng, -2048, 2047)
                                  : randomBlock(rng, std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max());
        ASSERT_EQ(forward(block), referenceForward(block)) << "input\n" << show(block);
    }
}

// ---- Inverse transform ------------------------------------------------------

TEST(InverseDct, DcOnlyGivesFlatClampedSamples) {
    struct Case {
        std::int32_t dc;
        std::int32_t sample;
    };
    for (const Case& c : {Case{0, 0}, Case{3, 0}, Case{4, 1}, Case{-4, 0}, Case{-5, -1}, Case{100, 13},
                          Case{800, 100}, Case{2040, 255}, Case{2044, 255}, Case{2047, 255}, Case{-2048, -256},
                          Case{-2044, -255}}) {
        Block block{};
        block[0] = c.dc;
        Block expected;
        expected.fill(c.sample);
        EXPECT_EQ(inverse(block), expected) << "dc " << c.dc;
    }
}

TEST(InverseDct, SixLowFrequencies) {
    Block block{};
    block[0] = 1000;
    block[1] = -200;
    block[2] = 30;
    block[8] = 150;
    block[9] = 40;
    block[16] = -30;
    const Block expected{126, 127, 130, 136, 146, 158, 169, 176,  //
                         123, 125, 128, 135, 145, 158, 170, 176,  //
                         117, 119, 123, 131, 143, 156, 169, 176,  //
                         107, 109, 114, 124, 137, 152, 165, 173,  //
                         93,  96,  102, 113, 127, 143, 158, 166,  //
                         77,  80,  88,  99,  115, 133, 148, 157,  //
                         63,  67,  75,  88,  105, 123, 139, 149,  //
                         55,  59,  67,  80,  98,  117, 134, 143};
    EXPECT_EQ(inverse(block), expected) << show(inverse(block));
}

// The zero shortcuts of both passes must give what the kernel gives. The
// shapes below take the shortcut on all, some or none of the rows and columns.
TEST(InverseDct, ShortcutsMatchTheFullKernel) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<std::int32_t> coefficient(-2048, 2047);
    std::uniform_int_distribution<int> index(0, 63);
    for (int i = 0; i < 6000; ++i) {
        Block block{};
        switch (i % 6) {
            case 0:  // only column 0 per row: every row takes the first shortcut
                for (int r = 0; r < 8; ++r) block[8 * r] = coefficient(rng) / (1 + r);
                break;
            case 1:  // only row 0: every column takes the second shortcut
                for (int c = 0; c < 8; ++c) block[c] = coefficient(rng) / (1 + c);
                break;
            case 2:  // the six lowest frequencies, as the quantiser leaves them
                for (int k : {0, 1, 2, 8, 9, 16}) block[k] = coefficient(rng);
                break;
            case 3:  // a few scattered coefficients: shortcuts mixed with kernels
                for (int n = 0; n < 3; ++n) block[index(rng)] = coefficient(rng);
                break;
            case 4:  // low band plus coarse high-frequency levels of about 256
                for (int k : {0, 1, 2, 8, 9, 16}) block[k] = coefficient(rng) / 8;
                block[index(rng)] = 255 * (coefficient(rng) % 9);
                block[63] = coefficient(rng) % 2;
                break;
            default:  // full random coefficients (second-pass sums may wrap)
                block = randomBlock(rng, -2048, 2047);
                break;
        }
        ASSERT_EQ(inverse(block), referenceInverse(block)) << "coefficients\n" << show(block);
    }
}

// Coefficients far outside what the quantiser hands over still give a defined
// result. (The shortcuts equal the kernel only for coefficients the quantiser
// can produce, so these blocks have no zero rows or columns.)
TEST(InverseDct, WrapsModulo32BitsOnExtremeInput) {
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        const Block block =
            randomBlock(rng, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
        ASSERT_EQ(inverse(block), referenceInverse(block)) << "coefficients\n" << show(block);
    }
}

// ---- Round trip and clamp ---------------------------------------------------

TEST(DctRoundTrip, RandomSamplesComeBackWithinTwo) {
    std::mt19937 rng(2718);
    std::int64_t total = 0, unchanged = 0, offByTwo = 0;
    for (int i = 0; i < 20000; ++i) {
        const bool nominal = i % 4 != 0;
        const Block samples = nominal ? randomBlock(rng, 0, 255) : randomBlock(rng, -256, 255);
        const Block back = inverse(forward(samples));
        for (int k = 0; k < 64; ++k) {
            const std::int32_t difference = std::abs(back[k] - samples[k]);
            ASSERT_LE(difference, 2) << "sample " << k << " of\n" << show(samples);
            if (!nominal) continue;
            ++total;
            unchanged += difference == 0;
            offByTwo += difference == 2;
        }
    }
    const double unchangedShare = static_cast<double>(unchanged) / static_cast<double>(total);
    EXPECT_GT(unchangedShare, 0.91);
    EXPECT_LT(unchangedShare, 0.93);
    EXPECT_LE(offByTwo * 100000, total) << offByTwo << " of " << total << " samples off by two";
}

TEST(ClampSample, LimitsEvery32BitValueToNineBits) {
    struct Case {
        std::int32_t value;
        std::int32_t clamped;
    };
    for (const Case& c : {Case{0, 0}, Case{255, 255}, Case{-256, -256}, Case{256, 255}, Case{511, 255},
                          Case{512, 255}, Case{1000, 255}, Case{-257, -256}, Case{-512, -256}, Case{-513, -256},
                          Case{-1000, -256}, Case{std::numeric_limits<std::int32_t>::max(), 255},
                          Case{std::numeric_limits<std::int32_t>::min(), -256}, Case{65536 + 7, 255},
                          Case{-65536 + 7, -256}}) {
        EXPECT_EQ(clampSample(c.value), c.clamped) << "value " << c.value;
    }
}

}  // namespace
}  // namespace zidizaz
