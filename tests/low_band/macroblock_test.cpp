// SPDX-License-Identifier: BSD-2-Clause
// Gather and scatter between pixels and macroblocks. The gather is checked on
// a macroblock prefilled with a sentinel, so that a value written where it
// must not be shows up, and on frames whose odd columns and whose pixels
// outside the frame hold poison, so that a pixel read where it must not be
// shows up too.

#include "low_band/macroblock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "tests/support/test_frames.h"

namespace zidizaz {
namespace {

constexpr std::int32_t kUnwritten = 0x5A5A5A5A;
constexpr std::int16_t kPoison = 32767;

struct Extent {
    int columns;
    int rows;
    bool operator==(const Extent&) const = default;
};
using Extents = std::array<Extent, kBlocksPerMacroblock>;

// The values each block receives, from the region rules: luma quadrants cover
// what lies inside the frame, the chroma blocks min(cw/2, 8) x min(ch/2, 8).
Extents extentsFromRules(int cw, int ch) {
    Extents extents{};
    for (int b = 0; b < 4; ++b) {
        const int columns = std::clamp(std::min(cw, 16) - 8 * (b % 2), 0, 8);
        const int rows = std::clamp(std::min(ch, 16) - 8 * (b / 2), 0, 8);
        extents[b] = columns > 0 && rows > 0 ? Extent{columns, rows} : Extent{0, 0};
    }
    const Extent chroma = std::min(cw / 2, 8) > 0 && std::min(ch / 2, 8) > 0
                              ? Extent{std::min(cw / 2, 8), std::min(ch / 2, 8)}
                              : Extent{0, 0};
    extents[4] = extents[5] = chroma;
    return extents;
}

// A source frame cw x ch (only what the gather may read is allocated, so a
// read past it is an out-of-bounds access). Every luma value is distinct;
// chroma comes from the even columns, the odd ones are poison; stride padding
// is poison too.
struct GatherSource {
    GatherSource(int cw, int ch) : stride(std::min(cw, 16) + 3) {
        const int columns = std::min(cw, 16), rows = std::min(ch, 16);
        pixels.assign(static_cast<std::size_t>(stride * (rows - 1) + columns), YcPixel{kPoison, kPoison, kPoison});
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                YcPixel& p = pixels[y * stride + x];
                p.y = static_cast<std::int16_t>(16 * (x + 16 * y) + 9 - 2048);
                if (x % 2 == 0) {
                    p.cb = static_cast<std::int16_t>(700 + 13 * x + 90 * y);
                    p.cr = static_cast<std::int16_t>(-900 - 31 * x + 57 * y);
                }
            }
    }
    const YcPixel& at(int x, int y) const { return pixels[y * stride + x]; }

    int stride;
    std::vector<YcPixel> pixels;
};

Macroblock gathered(const GatherSource& source, int cw, int ch) {
    Macroblock macroblock;
    macroblock.fill(kUnwritten);
    gatherMacroblock(source.pixels.data(), macroblock, cw, ch, source.stride);
    return macroblock;
}

void expectGather(int cw, int ch, const Extents& extents) {
    SCOPED_TRACE(testing::Message() << "remainingWidth " << cw << ", remainingHeight " << ch);
    const GatherSource source(cw, ch);
    const Macroblock macroblock = gathered(source, cw, ch);
    for (int b = 0; b < kBlocksPerMacroblock; ++b)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                std::int32_t expected = kUnwritten;
                if (c < extents[b].columns && r < extents[b].rows) {
                    if (b < 4) {
                        expected = source.at(8 * (b % 2) + c, 8 * (b / 2) + r).y >> 4;
                    } else {
                        const YcPixel& top = source.at(2 * c, 2 * r);
                        const YcPixel& bottom = source.at(2 * c, 2 * r + 1);
                        expected = b == 4 ? (top.cb + bottom.cb) >> 5 : (top.cr + bottom.cr) >> 5;
                    }
                }
                ASSERT_EQ(macroblock[kBlockValues * b + 8 * r + c], expected)
                    << "block " << b << ", row " << r << ", column " << c;
            }
}

TEST(GatherMacroblock, RegionsForEveryEdgeSize) {
    for (int cw : {1, 7, 8, 9, 16, 20})
        for (int ch : {1, 7, 8, 9, 16, 20}) expectGather(cw, ch, extentsFromRules(cw, ch));
    // Sizes up to a whole frame behave as 16 (and read no more than 16 x 16).
    for (auto [cw, ch] : {std::pair{1920, 1088}, std::pair{1920, 3}, std::pair{5, 1088}})
        expectGather(cw, ch, extentsFromRules(cw, ch));
}

TEST(GatherMacroblock, RegionTableCases) {
    struct Case {
        int cw, ch;
        Extents extents;
    };
    const Extent none{0, 0}, full{8, 8};
    const std::vector<Case> cases{
        {1, 1, {Extent{1, 1}, none, none, none, none, none}},
        {1, 16, {Extent{1, 8}, none, Extent{1, 8}, none, none, none}},
        {16, 1, {Extent{8, 1}, Extent{8, 1}, none, none, none, none}},
        {7, 7, {Extent{7, 7}, none, none, none, Extent{3, 3}, Extent{3, 3}}},
        {20, 5, {Extent{8, 5}, Extent{8, 5}, none, none, Extent{8, 2}, Extent{8, 2}}},
        {9, 16, {full, Extent{1, 8}, full, Extent{1, 8}, Extent{4, 8}, Extent{4, 8}}},
        {12, 9, {full, Extent{4, 8}, Extent{8, 1}, Extent{4, 1}, Extent{6, 4}, Extent{6, 4}}},
        {16, 16, {full, full, full, full, full, full}},
    };
    for (const Case& c : cases) expectGather(c.cw, c.ch, c.extents);
}

TEST(GatherMacroblock, LumaIsShiftedDownFourBitsArithmetically) {
    struct Case {
        std::int16_t luma;
        std::int32_t value;
    };
    for (const Case& c : {Case{-1, -1}, Case{15, 0}, Case{16, 1}, Case{-17, -2}, Case{4095, 255}, Case{4096, 256},
                          Case{32767, 2047}, Case{-32768, -2048}}) {
        const std::vector<YcPixel> frame(256, YcPixel{c.luma, 0, 0});
        Macroblock macroblock{};
        gatherMacroblock(frame.data(), macroblock, 16, 16, 16);
        for (int i = 0; i < 4 * kBlockValues; ++i) ASSERT_EQ(macroblock[i], c.value) << "luma " << c.luma;
    }
}

TEST(GatherMacroblock, ChromaAddsTwoRowsOfAnEvenColumnIn32Bits) {
    struct Case {
        std::int16_t top, bottom;
        std::int32_t value;
    };
    for (const Case& c : {Case{-1, 0, -1}, Case{15, 16, 0}, Case{16, 16, 1}, Case{-16, -17, -2},
                          Case{-32768, -32768, -2048}, Case{32767, 32767, 2047}}) {
        std::vector<YcPixel> frame(256, YcPixel{0, 0, 0});
        frame[0] = YcPixel{0, c.top, c.bottom};
        frame[16] = YcPixel{0, c.bottom, c.top};
        frame[1] = frame[17] = YcPixel{0, kPoison, kPoison};  // the odd column beside them
        Macroblock macroblock{};
        gatherMacroblock(frame.data(), macroblock, 16, 16, 16);
        EXPECT_EQ(macroblock[4 * kBlockValues], c.value) << "Cb " << c.top << " over " << c.bottom;
        EXPECT_EQ(macroblock[5 * kBlockValues], c.value) << "Cr " << c.bottom << " over " << c.top;
    }
}

// The scatter writes the whole 16 x 16 area, values times 16 kept to their low
// 16 bits, chroma repeated over each 2 x 2 group; nothing around it.
TEST(ScatterMacroblock, WritesTheWholeAreaScaledBySixteen) {
    std::mt19937 rng(5);
    Macroblock macroblock;
    for (auto& v : macroblock) v = test::randomIn(rng, -256, 255);
    macroblock[0] = 255;                                   // luma 4080
    macroblock[1] = -256;                                  // luma -4096
    macroblock[kBlockValues * 4 + 9] = -3;                 // cb -48 in pixels (2..3, 2..3)
    macroblock[kBlockValues * 5 + 63] = 255;               // cr 4080 in pixels (14..15, 14..15)
    macroblock[kBlockValues * 3 + 63] = 2048;              // 32768 wraps to -32768
    macroblock[kBlockValues * 2 + 5] = INT32_MAX;          // low 16 bits of the product: -16
    macroblock[kBlockValues * 1 + 7] = INT32_MIN;          // 0
    macroblock[kBlockValues * 4 + 0] = 0x12345;            // 0x123450 keeps 0x3450
    const std::int32_t stride = 40, originX = 3, originY = 2;
    test::GuardedFrame target(stride, 20, stride);
    scatterMacroblock(macroblock, &target.at(originX, originY), stride);

    auto low16 = [](std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(v) * 16u); };
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < stride; ++x) {
            const int mx = x - originX, my = y - originY;
            YcPixel expected = test::kSentinel;
            if (mx >= 0 && mx < 16 && my >= 0 && my < 16) {
                const int block = (my / 8) * 2 + mx / 8;
                const int chroma = 8 * (my / 2) + mx / 2;
                expected = YcPixel{low16(macroblock[kBlockValues * block + 8 * (my % 8) + mx % 8]),
                                   low16(macroblock[kBlockValues * 4 + chroma]),
                                   low16(macroblock[kBlockValues * 5 + chroma])};
            }
            ASSERT_EQ(target.at(x, y), expected) << "pixel (" << x << ", " << y << ")";
        }
    EXPECT_EQ(target.changedOutside(), 0);
    // The worked values, spelled out.
    EXPECT_EQ(target.at(originX, originY).y, 4080);
    EXPECT_EQ(target.at(originX + 1, originY).y, -4096);
    for (int dy : {2, 3})
        for (int dx : {2, 3}) EXPECT_EQ(target.at(originX + dx, originY + dy).cb, -48);
    EXPECT_EQ(target.at(originX + 15, originY + 15).cr, 4080);
    EXPECT_EQ(target.at(originX + 15, originY + 15).y, -32768);
    EXPECT_EQ(target.at(originX + 5, originY + 8).y, -16);
    EXPECT_EQ(target.at(originX + 15, originY + 0).y, 0);
    EXPECT_EQ(target.at(originX + 1, originY + 1).cb, 0x3450);
}

}  // namespace
}  // namespace zidizaz
