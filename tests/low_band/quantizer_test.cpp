// SPDX-License-Identifier: BSD-2-Clause
// The quantiser round trip with the driver's scale 1: the fine steps of the
// six lowest frequencies, the lopsided dead zone and the coarse steps of the
// others, saturation, and mismatch control on coefficient 63.

#include "low_band/quantizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zidizaz {
namespace {

constexpr int kLast = 63;

// One coefficient F at index k of block b, everything else zero.
Macroblock single(int block, int index, std::int32_t value) {
    Macroblock macroblock{};
    macroblock[kBlockValues * block + index] = value;
    return macroblock;
}

Macroblock quantized(Macroblock macroblock, std::int32_t scale = 1) {
    quantizeMacroblock(macroblock, scale);
    return macroblock;
}

Macroblock roundTrip(Macroblock macroblock, std::int32_t scale = 1) {
    quantizeMacroblock(macroblock, scale);
    dequantizeMacroblock(macroblock, scale);
    return macroblock;
}

TEST(LowBandMatrix, WeightEightOnTheSixLowestFrequencies) {
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            EXPECT_EQ(kLowBandMatrix[8 * v + u], u + v <= 2 ? 8 : 4095) << "v " << v << " u " << u;
    EXPECT_EQ(kMismatchAdjust, (std::array<std::int32_t, 4>{1, -1, 0, 0}));
}

TEST(Quantizer, DcIsNeitherQuantizedNorScaledOnlySaturated) {
    struct Case {
        std::int32_t dc;
        std::int32_t back;
    };
    for (const Case& c : {Case{0, 0}, Case{100, 100}, Case{-77, -77}, Case{2047, 2047}, Case{-2048, -2048},
                          Case{2048, 2047}, Case{-2049, -2048}, Case{50000, 2047}, Case{-50000, -2048}}) {
        for (int b = 0; b < kBlocksPerMacroblock; ++b) {
            EXPECT_EQ(quantized(single(b, 0, c.dc))[kBlockValues * b], c.dc) << "block " << b;
            EXPECT_EQ(roundTrip(single(b, 0, c.dc))[kBlockValues * b], c.back) << "dc " << c.dc << " block " << b;
        }
    }
}

struct LevelCase {
    std::int32_t coefficient;
    std::int32_t level;
    std::int32_t back;  // before mismatch control, which touches coefficient 63 only
};

// Runs every case at every given index of every block; other values stay 0.
void expectLevels(const std::vector<int>& indices, const std::vector<LevelCase>& cases) {
    for (int index : indices)
        for (int b = 0; b < kBlocksPerMacroblock; ++b)
            for (const LevelCase& c : cases) {
                const int at = kBlockValues * b + index;
                EXPECT_EQ(quantized(single(b, index, c.coefficient))[at], c.level)
                    << "F " << c.coefficient << " at index " << index << " of block " << b;
                const Macroblock back = roundTrip(single(b, index, c.coefficient));
                EXPECT_EQ(back[at], c.back) << "F " << c.coefficient << " at index " << index << " of block " << b;
                for (int i = 0; i < kMacroblockValues; ++i) {
                    if (i != at && i % kBlockValues != kLast) {
                        ASSERT_EQ(back[i], 0) << "value " << i;
                    }
                }
            }
}

TEST(Quantizer, FineStepsOnTheLowFrequencies) {
    // Non-negative values come back exactly; negative ones one step nearer zero.
    expectLevels({1, 2, 8, 9, 16}, {{0, 0, 0},
                                    {1, 2, 1},
                                    {7, 14, 7},
                                    {1000, 2000, 1000},
                                    {2047, 4094, 2047},
                                    {2048, 4096, 2047},
                                    {9000, 18000, 2047},
                                    {-1, -1, 0},
                                    {-2, -3, -1},
                                    {-5, -9, -4},
                                    {-2047, -4093, -2046},
                                    {-2048, -4095, -2047},
                                    {-2049, -4097, -2048},
                                    {-2050, -4099, -2048},
                                    {-9000, -17999, -2048}});
}

TEST(Quantizer, CoarseStepsWithALopsidedDeadZone) {
    std::vector<LevelCase> cases{{0, 0, 0},         {127, 0, 0},         {128, 1, 255},       {-383, 0, 0},
                                 {-384, -1, -255},  {-100, 0, 0},        {1919, 7, 1791},     {1920, 8, 2047},
                                 {2175, 8, 2047},   {2176, 9, 2047},     {100000, 391, 2047}, {-2431, -8, -2047},
                                 {-2432, -9, -2048}, {-100000, -390, -2048}};
    // Level k covers 256k - 128 .. 256k + 127 and comes back as 4095k / 16;
    // level -k covers -256k - 383 .. -256k - 128.
    for (std::int32_t k = 1; k <= 8; ++k) {
        const std::int32_t back = 4095 * k / 16;
        cases.push_back({256 * k - 128, k, back});
        cases.push_back({256 * k + 127, k, back});
        cases.push_back({-256 * k - 383, -k, -back});
        cases.push_back({-256 * k - 128, -k, -back});
    }
    expectLevels({3, 10, 17, 24, 36, 56, 62}, cases);
}

TEST(Quantizer, ScaleMultipliesTheStep) {
    // Weight 8 at scale 2: the divisor 16 cancels the factor 16, so a positive
    // F is its own level, and a negative one is pulled toward zero.
    EXPECT_EQ(quantized(single(0, 1, 7), 2)[1], 7);
    EXPECT_EQ(roundTrip(single(0, 1, 7), 2)[1], 7);
    EXPECT_EQ(quantized(single(0, 1, -7), 2)[1], -6);
    EXPECT_EQ(roundTrip(single(0, 1, -7), 2)[1], -6);
    // Weight 4095 at scale 3: F 1000 is level 1 (it is level 4 at scale 1).
    EXPECT_EQ(quantized(single(4, 3, 1000), 3)[kBlockValues * 4 + 3], 1);
    EXPECT_EQ(roundTrip(single(4, 3, 1000), 3)[kBlockValues * 4 + 3], 767);
}

TEST(Quantizer, MismatchControlKeepsEachBlockSumOdd) {
    struct Value {
        int index;
        std::int32_t coefficient;
    };
    struct Case {
        const char* name;
        std::vector<Value> values;
        std::int32_t last;  // coefficient 63 after the round trip
        std::int32_t dc;
    };
    const std::vector<Case> cases{
        {"all zero", {}, 1, 0},
        {"sum 107", {{0, 100}, {1, 7}}, 0, 100},
        {"sum 106", {{0, 100}, {1, 6}}, 1, 100},
        {"saturated DC, sum 2056", {{0, 2048}, {1, 9}}, 1, 2047},
        {"63 alone, sum 255", {{63, 200}}, 255, 0},
        {"63 with DC 1, sum 256", {{63, 200}, {0, 1}}, 254, 1},
        {"negative 63 alone, sum -255", {{63, -400}}, -255, 0},
        {"negative 63 with DC 1, sum -254", {{63, -400}, {0, 1}}, -256, 1},
        {"saturated 63 alone, sum 2047", {{63, 3000}}, 2047, 0},
        {"saturated 63, even sum", {{63, 3000}, {0, 1}}, 2046, 1},
        {"negative saturated 63, even sum", {{63, -3000}}, -2047, 0},
        {"negative saturated 63, odd sum", {{63, -3000}, {0, 1}}, -2048, 1},
    };
    for (const Case& c : cases)
        for (int b = 0; b < kBlocksPerMacroblock; ++b) {
            Macroblock macroblock{};
            for (const Value& v : c.values) macroblock[kBlockValues * b + v.index] = v.coefficient;
            const Macroblock back = roundTrip(macroblock);
            EXPECT_EQ(back[kBlockValues * b + kLast], c.last) << c.name << ", block " << b;
            EXPECT_EQ(back[kBlockValues * b], c.dc) << c.name << ", block " << b;
            // The other blocks are all zero: each gets its own correction.
            for (int other = 0; other < kBlocksPerMacroblock; ++other) {
                if (other != b) {
                    EXPECT_EQ(back[kBlockValues * other + kLast], 1) << c.name << ", block " << other;
                }
            }
        }
}

}  // namespace
}  // namespace zidizaz
