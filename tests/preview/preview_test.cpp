// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "preview/bitmap_font.h"
#include "preview/contact_sheet.h"
#include "preview/frame_figures.h"
#include "preview/frame_views.h"

namespace zidizaz::preview {
namespace {

// The filter's high-band luma for a residual: times 10 plus 2048, low 16 bits.
std::int16_t highBandLuma(std::int32_t residual) {
    // Unsigned arithmetic makes the wrap well defined. 3071 gives 32758, which still fits; 3072
    // gives 32768, which turns into -32768.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(residual) * 10u + 2048u));
}

TEST(LumaResidual, ReadsBackEveryResidualTheViewHoldsAndNoWrappedOneAsSmall) {
    std::vector<zidizaz_yc_pixel> highBand;
    for (std::int32_t r = -32768; r <= 32767; ++r) highBand.push_back({highBandLuma(r), 0, 0});
    const std::vector<std::int32_t> residual = lumaResidual(highBand.data(), highBand.size());
    for (std::int32_t r = -32768; r <= 32767; ++r) {
        // The loop that built the input began at -32768, so residual r sits at index r + 32768.
        const std::int32_t read = residual[static_cast<std::size_t>(r + 32768)];
        // These are the residuals whose luma fits 16 bits: -3481 gives -32762, while -3482 would
        // give -32772. Residuals 32768 apart share the same low 16 bits, as 10 * 32768 is a
        // multiple of 65536. So 29287 has the luma of -3481 and cannot be told from it, which is
        // why the far ends of the range are not checked.
        if (r >= -3481 && r <= 3071) {
            ASSERT_EQ(read, r);
        } else if (r >= -29695 && r <= 29286) {
            // Wrapped: must never pass for a residual the threshold would smooth.
            ASSERT_EQ(read, kLargeResidual) << r;
        }
    }
}

TEST(SmoothedShare, CountsOnlyResidualsStrictlyInsideTheThreshold) {
    const std::vector<std::int32_t> residual = {0, 1, -1, 49, -49, 50, -50, kLargeResidual};
    struct Case {
        std::int32_t threshold;
        double share;
    };
    // At 50 the values 0, 1, -1, 49 and -49 count, 5 of 8; at 51 both 50 and -50 join them. At 1
    // only the 0 counts, and a zero or negative threshold lets nothing through.
    for (const Case& c : {Case{50, 5.0 / 8}, Case{1, 1.0 / 8}, Case{0, 0.0}, Case{-1, 0.0}, Case{51, 7.0 / 8}}) {
        EXPECT_DOUBLE_EQ(smoothedShare(residual, c.threshold), c.share) << c.threshold;
    }
}

// Builds a frame row by row from a callable taking (x, y), with zero chroma, so that pixel (x, y)
// is at y * width + x.
std::vector<zidizaz_yc_pixel> frameOf(std::int32_t width, std::int32_t height, auto luma) {
    std::vector<zidizaz_yc_pixel> frame;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) frame.push_back({static_cast<std::int16_t>(luma(x, y)), 0, 0});
    }
    return frame;
}

// The expected value is the mean step across grid lines divided by the mean step inside blocks. It
// is empty when that ratio has no meaning: the flat blocks have an inside mean of 0, and an 8 x 8
// frame has no grid line to cross.
TEST(Blockiness, ComparesStepsAcrossTheBlockGridWithStepsInsideBlocks) {
    struct Case {
        const char* name;
        std::vector<zidizaz_yc_pixel> frame;
        std::int32_t width;
        std::int32_t height;
        std::optional<double> expected;
    };
    const Case cases[] = {
        // Every neighbour 4 apart, across the grid or not.
        {"ramp", frameOf(32, 16, [](int x, int y) { return 4 * x + 4 * y; }), 32, 16, 1.0},
        // Along a row each block climbs by 1 a column and the next starts 13 higher; columns are flat.
        // Across the grid: 3 x 16 steps of 13 and 32 of 0 (rows 7|8); inside: 28 x 16 of 1 and 14 x 32 of 0.
        {"blocks", frameOf(32, 16, [](int x, int) { return x % 8 + 20 * (x / 8); }), 32, 16,
         (13.0 * 48 / 80) / (1.0 * 448 / 896)},
        {"flat inside the blocks", frameOf(32, 16, [](int x, int y) { return 100 * (x / 8) + 300 * (y / 8); }), 32, 16,
         std::nullopt},
        {"no grid line", frameOf(8, 8, [](int x, int y) { return x * y; }), 8, 8, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> value = blockiness(c.frame.data(), c.width, c.height);
        // Asserted first, so that c.expected holds a value whenever value does.
        ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.name;
        if (value) {
            EXPECT_NEAR(*value, *c.expected, 1e-12) << c.name;
        }
    }
}

TEST(Blockiness, StepsCountedByBandsOfRowsAddUpToTheWholeFrames) {
    // Neither side is a multiple of 8, so the last block in each direction is a partial one.
    const std::int32_t width = 21, height = 19;
    const std::vector<zidizaz_yc_pixel> frame = frameOf(width, height, [](int x, int y) { return (x * 37 + y * y * 11) % 97; });
    const BlockSteps whole = blockSteps(frame.data(), width, 0, height);
    // A vertical step that crosses a cut must be counted in exactly one of the two bands. The cuts
    // include one at grid row 8, one-row bands and bands that start inside a block.
    for (const std::vector<std::int32_t>& cuts : std::vector<std::vector<std::int32_t>>{{0, 19}, {0, 1, 19}, {0, 8, 9, 19}, {0, 5, 16, 18, 19}}) {
        BlockSteps parts;
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) parts += blockSteps(frame.data(), width, cuts[i], cuts[i + 1]);
        EXPECT_EQ(parts.acrossSum, whole.acrossSum) << cuts.size();
        EXPECT_EQ(parts.acrossCount, whole.acrossCount) << cuts.size();
        EXPECT_EQ(parts.insideSum, whole.insideSum) << cuts.size();
        EXPECT_EQ(parts.insideCount, whole.insideCount) << cuts.size();
    }
    EXPECT_EQ(blockiness(whole), blockiness(frame.data(), width, height));
    // Each pair of neighbours counts once: 20 * 19 across rows plus 21 * 18 down columns, 758 in
    // all.
    EXPECT_EQ(whole.acrossCount + whole.insideCount, std::int64_t{(width - 1) * height + width * (height - 1)});
}

TEST(Views, DifferenceIsMidGreyWhereNothingChangedAndTheMaskMarksExactlyTheSmoothedPixels) {
    const std::int32_t width = 4, height = 2;
    const std::vector<zidizaz_yc_pixel> source = frameOf(width, height, [](int x, int y) { return 1000 + 100 * x + y; });
    std::vector<zidizaz_yc_pixel> filtered = source;
    // Index 5 is pixel (1, 1) in a frame 4 wide, the only one that differs from the source.
    filtered[5].y = static_cast<std::int16_t>(filtered[5].y + 3);
    // 50 and -50 lie on the threshold and must stay grey in the mask; 49 and -49 lie just inside
    // and must be coloured.
    const std::vector<std::int32_t> residual = {0, 49, 50, -49, -50, kLargeResidual, 7, -7};
    const FrameForms forms{width, height, source.data(), filtered.data(), source.data(), residual.data(), 50};
    const Region all{0, 0, width, height};

    const RgbImage difference = renderView(View::kDifference, forms, all);
    const RgbImage mask = renderView(View::kMask, forms, all);
    for (std::int32_t i = 0; i < width * height; ++i) {
        const Rgb d = difference.at(i % width, i / width);
        EXPECT_EQ(d == (Rgb{128, 128, 128}), i != 5) << i;
        const Rgb m = mask.at(i % width, i / width);
        const bool grey = m.red == m.green && m.green == m.blue;
        EXPECT_EQ(!grey, isSmoothed(residual[static_cast<std::size_t>(i)], 50)) << i;
    }
    // One code brighter shows brighter than mid grey.
    EXPECT_GT(difference.at(1, 1).green, 128);
    // The region starts at (1, 1), so its own (0, 0) must show source pixel 5.
    const RgbImage part = renderView(View::kSource, forms, Region{1, 1, 2, 1});
    EXPECT_EQ(part.width(), 2);
    EXPECT_EQ(part.at(0, 0), workingToRgb(source[5]));
}

TEST(BitmapFont, EveryPrintableCharacterHasItsOwnGlyphAndOthersShowABox) {
    auto glyphOf = [](char c) {
        std::string bits;
        for (int row = 0; row < kGlyphRows; ++row) {
            for (int column = 0; column < kGlyphColumns; ++column) bits += glyphInk(c, column, row) ? '#' : '.';
        }
        return bits;
    };
    // 0x7f comes right after the last printable character, so its glyph serves as the box.
    const std::string box = glyphOf('\x7f');
    EXPECT_EQ(glyphOf('\x01'), box);
    EXPECT_EQ(glyphOf(static_cast<char>(0xE5)), box);
    EXPECT_EQ(glyphOf(' '), std::string(kGlyphRows * kGlyphColumns, '.'));
    std::vector<std::string> seen;
    // The loop stops at 127, which still fits a signed char.
    for (char c = '!'; c <= '~'; ++c) {
        const std::string glyph = glyphOf(c);
        EXPECT_NE(glyph, box) << c;
        EXPECT_NE(glyph, glyphOf(' ')) << c;
        // seen[i] holds the glyph of '!' + i, which lets the message name the lookalike.
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_NE(glyph, seen[i]) << c << " looks like " << char('!' + i);
        seen.push_back(glyph);
    }
}

TEST(ContactSheet, PlacesPanelsUnderTheirCaptionsInRowsAndEnlargesWithSquarePixels) {
    std::vector<Panel> panels;
    const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    for (const Rgb& colour : colours) panels.push_back({"panel", RgbImage(20, 10, colour)});
    // Three columns for four panels, so the last one starts a second row.
    const RgbImage sheet = contactSheet({"title"}, panels, 3);
    // At the font's own size: a title line and captions of 10 pixels, 8 pixels around everything.
    ASSERT_EQ(sheet.width(), 3 * 20 + 4 * 8);
    ASSERT_EQ(sheet.height(), 8 + 10 + 8 + 2 * (10 + 10 + 8));
    for (int i = 0; i < 4; ++i) {
        const std::int32_t left = 8 + (i % 3) * 28;
        // Panel 3 falls in column 0 of row 1: left is 8 and top is 8 + 10 + 8 + 28 + 10 = 64, just
        // under its caption.
        const std::int32_t top = 8 + 10 + 8 + (i / 3) * 28 + 10;
        EXPECT_EQ(sheet.at(left, top), colours[i]) << i;
        EXPECT_EQ(sheet.at(left + 19, top + 9), colours[i]) << i;
        // The pixels just outside the panel must be background, which catches a panel drawn too
        // large or one pixel off.
        EXPECT_EQ(sheet.at(left - 1, top), kSheetBackground) << i;
        EXPECT_EQ(sheet.at(left + 20, top + 9), kSheetBackground) << i;
        EXPECT_EQ(sheet.at(left, top + 10), kSheetBackground) << i;
    }
    // Wide panels get larger text, unless a line would not fit.
    const std::vector<Panel> wide = {{"source", RgbImage(700, 4, Rgb{0, 0, 0})}};
    // Title and caption lines are 20 high here instead of 10; the 200-character title below forces
    // both back to 10.
    EXPECT_EQ(contactSheet({"t"}, wide, 3).height(), 8 + 20 + 8 + 20 + 4 + 8);
    EXPECT_EQ(contactSheet({std::string(200, 'x')}, wide, 3).height(), 8 + 10 + 8 + 10 + 4 + 8);

    RgbImage small(2, 1, Rgb{0, 0, 0});
    small.set(1, 0, Rgb{9, 9, 9});
    const RgbImage large = enlarge(small, 3);
    ASSERT_EQ(large.width(), 6);
    ASSERT_EQ(large.height(), 3);
    // At scale 3, columns 0 to 2 come from source column 0 and columns 3 to 5 from column 1, so 2
    // and 3 straddle the edge.
    EXPECT_EQ(large.at(2, 2), (Rgb{0, 0, 0}));
    EXPECT_EQ(large.at(3, 0), (Rgb{9, 9, 9}));
}

}  // namespace
}  // namespace zidizaz::preview
