// SPDX-License-Identifier: BSD-2-Clause
#include "planar/planar_conversion.h"

#include <gtest/gtest.h>

#include "common/cpu_features.h"
#include "engine/kernel_set.h"
#include "tests/support/machine_levels.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace zidizaz {
namespace {

// One frame's planes packed back to back, random codes within the bit depth.
std::string randomPayload(const PlanarFormat& format, std::uint32_t seed) {
    // The seed alone decides the payload, so a failing case shows the same samples when it is run
    // again with the same build.
    std::mt19937 random(seed);
    // Both bounds are inclusive: 8 bits draw 0 to 255, 10 bits 0 to 1023.
    std::uniform_int_distribution<int> code(0, (1 << format.bitDepth) - 1);
    std::string payload;
    // Counts samples, not bytes: a frame of two-byte samples takes half as many draws as it has
    // bytes.
    for (std::size_t i = 0; i < format.frameBytes() / format.bytesPerSample(); ++i) {
        const int value = code(random);
        // Low byte first, the order the two-byte samples are read back in: code 1023 is stored as
        // FF 03.
        payload += static_cast<char>(value & 0xFF);
        if (format.bytesPerSample() == 2) payload += static_cast<char>(value >> 8);
    }
    return payload;
}

// A depth and a range together select the luma and the chroma PlaneCoding; the name serves failure
// messages.
struct CodingCase {
    int bitDepth;
    ColourRange range;
    const char* name;
};

// The codings whose codes each get a working value of their own. Even 12-bit full range fits, with
// 4095 code steps on 4096 working steps. 16 bits cannot be listed: in limited range 56064 luma
// code steps share those 4096, so neighbouring codes merge.
const CodingCase kIdentityCodings[] = {
    {8, ColourRange::kLimited, "8-bit limited"},   {8, ColourRange::kFull, "8-bit full"},
    {10, ColourRange::kLimited, "10-bit limited"}, {10, ColourRange::kFull, "10-bit full"},
    {12, ColourRange::kLimited, "12-bit limited"}, {12, ColourRange::kFull, "12-bit full"},
};

// Takes a code to its working value and back as a mean over one pixel. For 8-bit limited luma,
// code 17 becomes 19, and 19 * 219 / 4096 = 1.02 rounds to 1 above the zero code 16, so 17 again.
// The loop runs from 0 to maxCode, so codes outside the nominal limited range must survive as
// well.
TEST(PlanarConversion, EveryCodeOfEveryIdentityDepthSurvivesTheRoundTrip) {
    for (const CodingCase& c : kIdentityCodings) {
        for (const PlaneCoding& coding : {lumaCoding(c.bitDepth, c.range), chromaCoding(c.bitDepth, c.range)}) {
            for (std::int32_t code = 0; code <= coding.maxCode; ++code) {
                ASSERT_EQ(workingToCode(codeToWorking(code, coding), 1, coding), code)
                    << c.name << ", zero code " << coding.zeroCode;
            }
        }
    }
}

// Means over 1, 2 and 4 pixels are rounded with a shift instead of a
// division; over every sum the pixels can give, both must agree.
TEST(PlanarConversion, ShiftedRoundingEqualsTheDivisionForEveryMean) {
    // 16 bits belongs here although its codes do not survive a round trip: what is compared is two
    // ways of rounding the same sum.
    const int depths[] = {8, 10, 12, 16};
    for (int depth : depths) {
        for (ColourRange range : {ColourRange::kLimited, ColourRange::kFull}) {
            for (const PlaneCoding& coding : {lumaCoding(depth, range), chromaCoding(depth, range)}) {
                // The pixels one sample can stand for in a whole group: 1 for luma and 4:4:4, 2
                // for 4:2:2, 4 for 4:2:0 and 4:1:1.
                for (std::int32_t count : {1, 2, 4}) {
                    for (std::int64_t sum = -32768 * count; sum <= 32767 * count; sum += 1 + (sum & 3)) {
                        // sum is 64 bits wide so that the product fits: four pixels at 32767 and a
                        // span of 56064 give more than 7 * 10^9. The zero code is added after the
                        // rounding and before the clamp, because it is the finished code that must
                        // lie between 0 and maxCode.
                        const std::int64_t divided =
                            roundedDivide(sum * coding.codeSpan, std::int64_t{kWorkingScale} * count) + coding.zeroCode;
                        ASSERT_EQ(workingToCode(sum, count, coding),
                                  std::clamp<std::int64_t>(divided, 0, coding.maxCode))
                            << depth << " bits, count " << count << ", sum " << sum;
                    }
                }
            }
        }
    }
}

// A working value is (code - zero code) * 4096 / span, rounded to the nearest. Limited 8-bit luma
// 235 is 219 * 4096 / 219 = 4096. Full range chroma 0 is -128 * 4096 / 255 = -2056.03, hence -2056
// and not -2048. The 10-bit code 5000 is first cut to 1023, which gives 959 * 4096 / 876 = 4484.
TEST(PlanarConversion, NominalCodesLandOnTheWorkingScale) {
    struct Case {
        PlaneCoding coding;
        std::int32_t code;
        std::int16_t working;
    };
    const Case cases[] = {
        {lumaCoding(8, ColourRange::kLimited), 16, 0},       {lumaCoding(8, ColourRange::kLimited), 235, 4096},
        {lumaCoding(10, ColourRange::kLimited), 64, 0},      {lumaCoding(10, ColourRange::kLimited), 940, 4096},
        {lumaCoding(12, ColourRange::kLimited), 256, 0},     {lumaCoding(12, ColourRange::kLimited), 3760, 4096},
        {chromaCoding(8, ColourRange::kLimited), 128, 0},    {chromaCoding(8, ColourRange::kLimited), 240, 2048},
        {chromaCoding(8, ColourRange::kLimited), 16, -2048}, {chromaCoding(10, ColourRange::kLimited), 960, 2048},
        {chromaCoding(12, ColourRange::kLimited), 256, -2048},
        {lumaCoding(8, ColourRange::kFull), 255, 4096},      {lumaCoding(10, ColourRange::kFull), 1023, 4096},
        {chromaCoding(8, ColourRange::kFull), 128, 0},       {chromaCoding(8, ColourRange::kFull), 0, -2056},
        // (Y - 16) * 4096 / 219 = 18.70...: rounds up; 1 * 4096 / 219 for code 17.
        {lumaCoding(8, ColourRange::kLimited), 17, 19},      {lumaCoding(8, ColourRange::kLimited), 15, -19},
        // Codes beyond the depth read as the largest code.
        {lumaCoding(10, ColourRange::kLimited), 5000, 4484},
    };
    for (const Case& c : cases) {
        // The zero code in the message tells luma from chroma cases that use the same code, such
        // as 16 in 8 bits.
        EXPECT_EQ(codeToWorking(c.code, c.coding), c.working) << "code " << c.code << " zero " << c.coding.zeroCode;
    }
}

// The expectations are written as zero code plus or minus the rounded offset: 16 with a span of
// 219 for luma, 128 with a span of 224 for chroma.
TEST(PlanarConversion, WayOutRoundsHalvesAwayFromZeroAndClamps) {
    const PlaneCoding luma8 = lumaCoding(8, ColourRange::kLimited);
    const PlaneCoding chroma8 = chromaCoding(8, ColourRange::kLimited);
    // 2048 * 219 / 4096 = 109.5 exactly.
    EXPECT_EQ(workingToCode(2048, 1, luma8), 16 + 110);
    // 64 * 224 / 4096 = 3.5 and -3.5: away from zero both ways.
    EXPECT_EQ(workingToCode(64, 1, chroma8), 128 + 4);
    // The negative half is the telling one: adding a half and rounding down would turn -3.5 into
    // -3 and give 125.
    EXPECT_EQ(workingToCode(-64, 1, chroma8), 128 - 4);
    EXPECT_EQ(workingToCode(-2048, 1, luma8), 0);  // 16 - 110 clamps to 0
    // 32767 is an offset of about 1752 codes, far above 255, so the clamp decides the result. The
    // lines below do the same at the bottom of the range and at greater depths.
    EXPECT_EQ(workingToCode(32767, 1, luma8), 255);
    EXPECT_EQ(workingToCode(-32768, 1, chroma8), 0);
    EXPECT_EQ(workingToCode(32767, 1, chromaCoding(12, ColourRange::kLimited)), 4095);
    EXPECT_EQ(workingToCode(32767, 1, lumaCoding(16, ColourRange::kLimited)), 65535);
}

// Three pixels at a horizontal factor of 2 need two chroma samples, the second of which has a
// single pixel column. The way in copies a sample to its pixels; the way out adds up working
// values and converts the mean once.
TEST(PlanarConversion, ChromaIsRepeatedInAndAveragedOutWithOneRounding) {
    const PlaneCoding chroma = chromaCoding(8, ColourRange::kLimited);
    std::uint8_t cb[] = {100, 200};
    std::uint8_t cr[] = {150, 50};
    YcPixel row[3] = {};
    // Sample 0 goes to pixels 0 and 1, sample 1 to pixel 2 alone.
    decodeChromaRow(SampleRow{cb, 1}, SampleRow{cr, 1}, 3, 2, chroma, row);
    EXPECT_EQ(row[0].cb, row[1].cb);
    EXPECT_EQ(row[0].cr, row[1].cr);
    EXPECT_EQ(row[0].cb, codeToWorking(100, chroma));
    EXPECT_EQ(row[2].cb, codeToWorking(200, chroma));

    // Four pixels with working cb 0, 64, 0, 64: mean 32 -> 1.75 codes -> 130.
    // Cr 0, 0, 0, 36: mean 9 -> 0.49 codes -> 128, where converting each
    // pixel first (128, 128, 128, 130) and averaging the codes would give 129.
    const YcPixel top[3] = {{0, 0, 0}, {0, 64, 0}, {0, 5, 0}};
    // The 5 and -5 in the last column cancel over the two rows. A reader that took in a column
    // beyond the width, or just one of the rows, could miss the mean of 0.
    const YcPixel bottom[3] = {{0, 0, 0}, {0, 64, 36}, {0, -5, 0}};
    const YcPixel* rows[] = {top, bottom};
    std::uint8_t cbOut[2] = {};
    std::uint8_t crOut[2] = {};
    // The 2 after rows is the number of rows averaged, the later 2 the horizontal factor, so a
    // full group has four pixels.
    encodeChromaRow(rows, 2, 3, 2, chroma, SampleRow{cbOut, 1}, SampleRow{crOut, 1});
    EXPECT_EQ(cbOut[0], 130);
    EXPECT_EQ(crOut[0], 128);
    // The last column of an odd width covers only its own pixel column: mean 0.
    EXPECT_EQ(cbOut[1], 128);
    EXPECT_EQ(crOut[1], 128);
}

// 4:1:1: a chroma sample covers four pixels of its row, the last one of a
// row whose width is no multiple of four only those that exist.
TEST(PlanarConversion, FourToOneChromaCoversFourPixelsOfItsRow) {
    const PlaneCoding chroma = chromaCoding(8, ColourRange::kLimited);
    std::uint8_t cb[] = {100, 200};
    std::uint8_t cr[] = {150, 50};
    YcPixel row[7] = {};
    // Seven pixels at a factor of 4 use two samples: the first fills pixels 0 to 3, the second
    // pixels 4 to 6.
    decodeChromaRow(SampleRow{cb, 1}, SampleRow{cr, 1}, 7, 4, chroma, row);
    for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(row[x].cb, codeToWorking(x < 4 ? 100 : 200, chroma)) << x;
        EXPECT_EQ(row[x].cr, codeToWorking(x < 4 ? 150 : 50, chroma)) << x;
    }

    // Cb 0, 64, 0, 64: mean 32, 1.75 codes, 130. Cr 0, 0, 0, 36: mean 9, 0.49
    // codes, 128, where the pixels' own codes (128, 128, 128, 130) would
    // average to 129. The last three pixels: Cb 64 each, a mean of 3.5 codes
    // that rounds away from zero to 132 (a sum over four would give 2.625,
    // 131); Cr -64 each, 124.
    const YcPixel pixels[7] = {{0, 0, 0}, {0, 64, 0}, {0, 0, 0}, {0, 64, 36}, {0, 64, -64}, {0, 64, -64}, {0, 64, -64}};
    const YcPixel* rows[] = {pixels};
    std::uint8_t cbOut[2] = {};
    std::uint8_t crOut[2] = {};
    // One row goes in, since 4:1:1 does not subsample vertically. The last sample is a mean over
    // three pixels, a count that is no power of two and that the comparison of shift and division
    // above does not include.
    encodeChromaRow(rows, 1, 7, 4, chroma, SampleRow{cbOut, 1}, SampleRow{crOut, 1});
    EXPECT_EQ(cbOut[0], 130);
    EXPECT_EQ(crOut[0], 128);
    EXPECT_EQ(cbOut[1], 132);
    EXPECT_EQ(crOut[1], 124);
}

// Pairs a layout with the label used in failure messages.
struct LayoutCase {
    ChromaLayout chroma;
    const char* name;
};

// Between them these take in both directions of subsampling, horizontal alone by 2 and by 4, none
// at all, and frames without chroma planes.
const LayoutCase kLayouts[] = {{ChromaLayout::k420, "420"},
                               {ChromaLayout::k422, "422"},
                               {ChromaLayout::k411, "411"},
                               {ChromaLayout::k444, "444"},
                               {ChromaLayout::kMono, "mono"}};

// Decoding repeats a chroma sample over its pixels, so the mean taken on the way out is that same
// working value, also for the smaller groups at the right and bottom edges. With the depths of
// kIdentityCodings each code then returns unchanged, and whole payloads can be compared.
TEST(PlanarConversion, WholeFramesOfEveryLayoutDepthAndOddSizeComeBackByteForByte) {
    // 22 is even but no multiple of 4, which leaves a partial group in 4:1:1 alone; the odd widths
    // leave one in 4:2:0 and 4:2:2 too.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 1}, {2, 2}, {3, 5}, {17, 9}, {33, 16}, {22, 3}};
    std::uint32_t seed = 1;
    for (const LayoutCase& layout : kLayouts) {
        for (const CodingCase& coding : kIdentityCodings) {
            for (const auto& [width, height] : sizes) {
                PlanarFormat format{width, height, layout.chroma, coding.bitDepth, coding.range};
                const std::string payload = randomPayload(format, seed++);
                // The 7s make the monochrome check below mean something: decoding has to write the
                // zero chroma itself, as pixels left alone would still hold 7.
                std::vector<YcPixel> frame(static_cast<std::size_t>(width) * height, YcPixel{7, 7, 7});
                decodeFrame(format, reinterpret_cast<const std::uint8_t*>(payload.data()), frame.data());
                std::string back(payload.size(), '\0');
                encodeFrame(format, frame.data(), reinterpret_cast<std::uint8_t*>(back.data()));
                ASSERT_EQ(back, payload) << layout.name << " " << coding.name << " " << width << "x" << height;
                if (layout.chroma == ChromaLayout::kMono) {
                    for (const YcPixel& pixel : frame) ASSERT_TRUE(pixel.cb == 0 && pixel.cr == 0);
                }
            }
        }
    }
}

// The tests of a level's kernels run once a level, so that a level the
// machine lacks is counted as skipped.
class PlanarConversionAtLevel : public ::testing::TestWithParam<InstructionSet> {};

// 8-bit 4:2:0 frames take a path of their own in the reference, and 8-bit
// 4:2:0 and 4:1:1 frames one in the vector levels; they must give the bits
// of the row functions, working values anywhere in 16 bits (the extremes
// included) and odd sizes alike.
TEST_P(PlanarConversionAtLevel, EightBit420And411FramesGiveTheBitsOfTheRowFunctions) {
    const InstructionSet level = GetParam();
    // Must come before the kernels are fetched and run, since they may use instructions that this
    // machine cannot execute.
    ZIDIZAZ_SKIP_LEVEL_THE_MACHINE_LACKS(level);
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 1},  {2, 2},  {3, 5},   {17, 9},
                                                           {64, 7}, {46, 4}, {256, 2}, {35, 3}};
    std::mt19937 random(5);
    // The distribution works in int and is narrowed afterwards; its inclusive bounds are exactly
    // the range of a 16-bit working value.
    std::uniform_int_distribution<int> anyWorking(-32768, 32767);
    for (const ChromaLayout layout : {ChromaLayout::k420, ChromaLayout::k411}) {
        for (const ColourRange range : {ColourRange::kLimited, ColourRange::kFull}) {
            const PlaneCoding luma = lumaCoding(8, range);
            const PlaneCoding chroma = chromaCoding(8, range);
            for (const auto& size : sizes) {
                const std::int32_t width = size.first;
                const std::int32_t height = size.second;
                const PlanarFormat format{width, height, layout, 8, range};
                const int factorX = format.chromaFactorX();
                const int factorY = format.chromaFactorY();
                const std::string what = std::string(layout == ChromaLayout::k420 ? "4:2:0 " : "4:1:1 ") +
                                         std::to_string(width) + "x" + std::to_string(height);
                const std::int32_t chromaWidth = format.chromaWidth();
                // Finds sample (x, y) of plane 0, 1 or 2 (Y, Cb, Cr) in a payload whose planes
                // follow each other without padding. Offsets count one byte a sample, so it suits
                // 8-bit frames alone. In a 3x5 4:2:0 frame the luma takes 15 bytes and each chroma
                // plane 2x3 = 6, so Cr sample (1, 2) is at 15 + 6 + 2 * 2 + 1 = 26, the last of 27
                // bytes.
                auto at = [&](std::string& payload, int plane, std::int32_t x, std::int32_t y) {
                    const std::size_t offset = plane == 0 ? 0
                                               : plane == 1 ? format.lumaPlaneBytes()
                                                            : format.lumaPlaneBytes() + format.chromaPlaneBytes();
                    const std::int32_t planeWidth = plane == 0 ? width : chromaWidth;
                    return reinterpret_cast<std::uint8_t*>(payload.data()) + offset + y * planeWidth + x;
                };
                // Trial 0 uses the extremes, trial 1 random values over the full 16 bits, trial 2
                // the same with chroma halved, so that fewer chroma results end at the clamp.
                for (int trial = 0; trial < 3; ++trial) {
                    std::vector<YcPixel> pixels(static_cast<std::size_t>(width) * height);
                    for (std::size_t i = 0; i < pixels.size(); ++i) {
                        // Neighbouring pixels alternate between the two extremes. Cr takes -1 -
                        // extreme, which swaps -32768 and 32767; a plain negation of -32768 would
                        // not fit 16 bits.
                        const int extreme = trial == 0 ? (i % 2 == 0 ? -32768 : 32767) : 0;
                        pixels[i] = trial == 0 ? YcPixel{static_cast<std::int16_t>(extreme),
                                                         static_cast<std::int16_t>(extreme),
                                                         static_cast<std::int16_t>(-1 - extreme)}
                                               : YcPixel{static_cast<std::int16_t>(anyWorking(random)),
                                                         static_cast<std::int16_t>(anyWorking(random) / trial),
                                                         static_cast<std::int16_t>(anyWorking(random) / trial)};
                    }
                    // The yardstick for both encoders below, put together row by row from the row
                    // functions that the tests above check against worked values.
                    std::string expected(format.frameBytes(), '\0');
                    for (std::int32_t y = 0; y < height; ++y) {
                        encodeLumaRow(&pixels[static_cast<std::size_t>(y) * width], width, luma,
                                      SampleRow{at(expected, 0, 0, y), 1});
                    }
                    // Runs once for each chroma row, a partial last one included: height 5 at a
                    // vertical factor of 2 gives groups starting at rows 0, 2 and 4.
                    for (std::int32_t group = 0; factorY * group < height; ++group) {
                        const std::int32_t y = factorY * group;
                        // The second pointer is held inside the frame. For the last group of a
                        // height of 5 both point at row 4, and the row count of 1 passed below
                        // keeps that row from being counted twice. In 4:1:1 the count is 1 for
                        // each group.
                        const YcPixel* rows[] = {&pixels[static_cast<std::size_t>(y) * width],
                                                 &pixels[static_cast<std::size_t>(std::min(y + 1, height - 1)) * width]};
                        encodeChromaRow(rows, std::min(factorY, height - y), width, factorX, chroma,
                                        SampleRow{at(expected, 1, 0, group), 1}, SampleRow{at(expected, 2, 0, group), 1});
                    }
                    std::string encoded(format.frameBytes(), '\0');
                    encodeFrame(format, pixels.data(), reinterpret_cast<std::uint8_t*>(encoded.data()));
                    ASSERT_EQ(encoded, expected) << what << " trial " << trial;
                    // The band pipeline's encoding kernels, at the test's level.
                    std::string levelBytes(format.frameBytes(), '\0');
                    const PlanarFrame levelPlanes =
                        packedPlanarFrame(format, reinterpret_cast<std::uint8_t*>(levelBytes.data()));
                    // The range from 0 to rowGroupCount takes in the whole frame. The kernel
                    // writes to a buffer of its own, so bytes it fails to write cannot be hidden
                    // by the earlier result.
                    kernelSetFor(level).encodeRowGroups(pixels.data(), width, levelPlanes, 0, rowGroupCount(format));
                    ASSERT_EQ(levelBytes, expected) << what << " trial " << trial << " at " << instructionSetName(level);

                    // Trial 0 counts through the codes, so that a frame 256 wide has every one in both kinds of plane.
                    std::string codes = randomPayload(format, static_cast<std::uint32_t>(width * 31 + trial));
                    // The count wraps at 256 and runs on from one plane to the next.
                    if (trial == 0) {
                        for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<char>(i % 256);
                    }
                    std::vector<YcPixel> decoded(pixels.size());
                    decodeFrame(format, reinterpret_cast<const std::uint8_t*>(codes.data()), decoded.data());
                    std::string source = codes;
                    std::vector<YcPixel> expectedPixels(pixels.size());
                    for (std::int32_t y = 0; y < height; ++y) {
                        YcPixel* row = &expectedPixels[static_cast<std::size_t>(y) * width];
                        // The two calls fill different members of the same pixels, luma first and
                        // then Cb and Cr, and together make up the expected row. Pixel row 3 of a
                        // 4:2:0 frame reads chroma row 3 / 2 = 1.
                        decodeLumaRow(SampleRow{at(source, 0, 0, y), 1}, width, luma, row);
                        decodeChromaRow(SampleRow{at(source, 1, 0, y / factorY), 1},
                                        SampleRow{at(source, 2, 0, y / factorY), 1}, width, factorX, chroma, row);
                    }
                    ASSERT_TRUE(decoded == expectedPixels) << what << " trial " << trial;
                    std::vector<YcPixel> levelPixels(pixels.size());
                    const PlanarFrame sourcePlanes =
                        packedPlanarFrame(format, reinterpret_cast<std::uint8_t*>(source.data()));
                    // Decodes the same bytes into a separate zeroed frame, again over the full
                    // range of row groups.
                    kernelSetFor(level).decodeRowGroups(sourcePlanes, levelPixels.data(), width, 0, rowGroupCount(format));
                    ASSERT_TRUE(levelPixels == expectedPixels) << what << " trial " << trial << " at "
                                                               << instructionSetName(level);
                }
            }
        }
    }
}

// The planar path of the fast levels decodes into band tiles and encodes
// from 16-bit planes; both must give the values and codes of the row groups
// for every layout, depth and range, for codes above the depth's largest,
// working values anywhere in 16 bits, and widths of several tiles (every
// pixel also in the apron of its neighbour tile). decodeIntoTiles and
// encodeFromPlanes are the twins the levels' kernels are held to.
TEST_P(PlanarConversionAtLevel, TilesAndPlanesGiveTheBitsOfTheRowGroups) {
    const InstructionSet level = GetParam();
    ZIDIZAZ_SKIP_LEVEL_THE_MACHINE_LACKS(level);
    // A decoder and an encoder checked together under one name, so that the reference functions
    // and a level's kernels pass through the same loops.
    struct Twin {
        const char* name;
        DecodeIntoTilesKernel decode;
        EncodeFromPlanesKernel encode;
    };
    std::vector<Twin> twins{{"reference twin", decodeIntoTiles, encodeFromPlanes}};
    // tiled is null for a level without this path; the test then checks the reference twin alone.
    if (const TiledKernels* tiled = kernelSetFor(level).tiled)
        twins.push_back({instructionSetName(level), tiled->decodeIntoTiles, tiled->encodeFromPlanes});
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 1}, {5, 3}, {130, 4}, {136, 2}, {182, 3}, {300, 5}, {257, 8}};
    const CodingCase codings[] = {{8, ColourRange::kLimited, "8-bit limited"}, {8, ColourRange::kFull, "8-bit full"},
                                  {10, ColourRange::kLimited, "10-bit limited"}, {12, ColourRange::kFull, "12-bit full"},
                                  {16, ColourRange::kLimited, "16-bit limited"}};
    std::mt19937 random(23);
    std::uniform_int_distribution<int> anyWorking(-32768, 32767);
    for (const LayoutCase& layout : kLayouts) {
        for (const CodingCase& coding : codings) {
            for (const auto& [width, height] : sizes) {
                const PlanarFormat format{width, height, layout.chroma, coding.bitDepth, coding.range};
                const std::string what = std::string(layout.name) + " " + coding.name + " " + std::to_string(width) +
                                         "x" + std::to_string(height);
                // Drawing the seed from the outer generator gives each combination of layout,
                // coding and size a payload of its own.
                std::string codes = randomPayload(format, random());
                if (format.bitDepth == 8 && width == 257) {
                    // Every code, in every plane.
                    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<char>(i % 256);
                }
                // At 16 bits no code can exceed the largest, so there is nothing to provoke there.
                if (format.bytesPerSample() == 2 && format.bitDepth < 16) {
                    // Odd offsets are the high bytes, and a step of 14 stays on them, reaching one
                    // sample in seven. A high byte of FF makes the code at least 65280, well above
                    // the 1023 and 4095 that 10 and 12 bits allow.
                    for (std::size_t i = 1; i < codes.size(); i += 14) codes[i] = '\xff';  // above the largest code
                }
                const PlanarFrame source = packedPlanarFrame(format, reinterpret_cast<std::uint8_t*>(codes.data()));
                std::vector<YcPixel> pixels(static_cast<std::size_t>(width) * height);
                // These pixels are what the tiles of both twins are compared with.
                decodeRowGroups(source, pixels.data(), width, 0, rowGroupCount(format));

                BandTiles tiles;
                tiles.tiles = BandTiles::tilesFor(width);
                // Counted in 16-bit values, not bytes: a tile holds height rows of kRowStride
                // values each. tileMemory owns the storage, and tiles just points into it, so the
                // vector must outlive the calls.
                tiles.tileStride = static_cast<std::ptrdiff_t>(height) * BandTiles::kRowStride;
                std::vector<std::int16_t> tileMemory(static_cast<std::size_t>(tiles.tiles * tiles.tileStride));
                tiles.data = tileMemory.data();
                for (const Twin& twin : twins) {
                    // Refilled for each twin, so that a value one of them leaves out cannot be
                    // supplied by the one before. 0x5A5A is 23130, while decoding stays below
                    // about 4500, so an unwritten value cannot pass for a decoded one.
                    std::fill(tileMemory.begin(), tileMemory.end(), std::int16_t{0x5A5A});
                    twin.decode(source, tiles);
                    for (std::int32_t tile = 0; tile < tiles.tiles; ++tile) {
                        const std::int32_t x0 = tile * BandTiles::kTile;
                        for (std::int32_t y = 0; y < height; ++y) {
                            // Covers the tile and its apron on both sides, cut to the frame. A
                            // pixel near a seam is therefore checked in each tile that holds a
                            // copy of it.
                            for (std::int32_t x = std::max(0, x0 - BandTiles::kApron);
                                 x < std::min(width, x0 + BandTiles::kTile + BandTiles::kApron); ++x) {
                                const YcPixel& expected = pixels[static_cast<std::size_t>(y) * width + x];
                                // The row pointer stands at the tile's own first pixel, so x - x0
                                // is negative in the left apron.
                                const YcPixel got{tiles.at(tile, y, BandTiles::kSourceY)[x - x0],
                                                  tiles.at(tile, y, BandTiles::kSourceCb)[x - x0],
                                                  tiles.at(tile, y, BandTiles::kSourceCr)[x - x0]};
                                ASSERT_TRUE(got == expected) << what << ", " << twin.name << ": pixel " << x << ","
                                                             << y << " in tile " << tile;
                            }
                        }
                    }
                }

                // The way out, from working values anywhere in 16 bits.
                for (YcPixel& pixel : pixels) {
                    // The decoded pixels are no longer needed; their storage now carries the input
                    // of the encoders.
                    pixel = YcPixel{static_cast<std::int16_t>(anyWorking(random)),
                                    static_cast<std::int16_t>(anyWorking(random)),
                                    static_cast<std::int16_t>(anyWorking(random))};
                }
                std::string expected(format.frameBytes(), '\0');
                // The row group encoder sets the expected bytes from interleaved pixels; the twins
                // get the same values as separate planes.
                encodeRowGroups(pixels.data(), width, packedPlanarFrame(format, reinterpret_cast<std::uint8_t*>(expected.data())),
                                0, rowGroupCount(format));
                // Three values of padding a row make stride and width differ, so an encoder that
                // mixed them up would read the wrong pixels from the second row on.
                const std::ptrdiff_t stride = width + 3;
                std::vector<std::int16_t> planeMemory(static_cast<std::size_t>(3 * stride * height));
                // Y, Cb and Cr lie one after the other in a single allocation, stride * height
                // values apart, and share one stride.
                const PixelPlanes planes{planeMemory.data(), planeMemory.data() + stride * height,
                                         planeMemory.data() + 2 * stride * height, stride};
                for (std::int32_t y = 0; y < height; ++y) {
                    for (std::int32_t x = 0; x < width; ++x) {
                        const YcPixel& pixel = pixels[static_cast<std::size_t>(y) * width + x];
                        planes.y[y * stride + x] = pixel.y;
                        planes.cb[y * stride + x] = pixel.cb;
                        planes.cr[y * stride + x] = pixel.cr;
                    }
                }
                for (const Twin& twin : twins) {
                    // A new zeroed buffer for each twin keeps one result from standing in for the
                    // other.
                    std::string encoded(format.frameBytes(), '\0');
                    twin.encode(planes, packedPlanarFrame(format, reinterpret_cast<std::uint8_t*>(encoded.data())));
                    ASSERT_EQ(encoded, expected) << what << ", " << twin.name;
                }
            }
        }
    }
}

TEST(PlanarConversion, SubsampledChromaCoversThePixelsOfItsSample) {
    // 5x3 4:2:0: chroma 3x2; pixel (4, 2) belongs to chroma sample (2, 1).
    const PlanarFormat format{5, 3, ChromaLayout::k420, 8, ColourRange::kLimited};
    // Luma and Cr stay zero, since the checks look at Cb alone.
    std::string payload(format.frameBytes(), '\0');
    auto cbPlane = payload.begin() + static_cast<std::ptrdiff_t>(format.lumaPlaneBytes());
    // The 3 * 2 Cb samples get the codes 100 to 105, all different, so a pixel that takes its
    // value from the wrong sample shows up.
    for (int i = 0; i < 6; ++i) cbPlane[i] = static_cast<char>(100 + i);
    std::vector<YcPixel> frame(15);
    decodeFrame(format, reinterpret_cast<const std::uint8_t*>(payload.data()), frame.data());
    const PlaneCoding chroma = chromaCoding(8, ColourRange::kLimited);
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 5; ++x) {
            // (y / 2) * 3 + x / 2 is the sample's index in the plane: pixel (4, 2) gives 3 + 2 =
            // 5, code 105.
            EXPECT_EQ(frame[y * 5 + x].cb, codeToWorking(100 + (y / 2) * 3 + x / 2, chroma)) << x << "," << y;
        }
    }
}

// At this depth several codes share a working value, so the test bounds the error instead of
// asking for equal bytes. The limit of 7 is tight for chroma: its span of 57344 makes a working
// step exactly 14 codes, and rounding to the nearest step can move a code by half of that.
TEST(PlanarConversion, SixteenBitStreamsKeepAllButTheirLowestBits) {
    for (const LayoutCase& layout : kLayouts) {
        PlanarFormat format{9, 7, layout.chroma, 16, ColourRange::kLimited};
        const std::string payload = randomPayload(format, 99);
        std::vector<YcPixel> frame(63);
        decodeFrame(format, reinterpret_cast<const std::uint8_t*>(payload.data()), frame.data());
        std::string back(payload.size(), '\0');
        encodeFrame(format, frame.data(), reinterpret_cast<std::uint8_t*>(back.data()));
        for (std::size_t i = 0; i < payload.size(); i += 2) {
            // Joins the two bytes, low one first. Without the cast to an unsigned byte, a char of
            // 0x80 or more could be sign-extended and spoil the bits of the other byte.
            const int before = static_cast<std::uint8_t>(payload[i]) | static_cast<std::uint8_t>(payload[i + 1]) << 8;
            const int after = static_cast<std::uint8_t>(back[i]) | static_cast<std::uint8_t>(back[i + 1]) << 8;
            // One working step spans 56064 / 4096 < 14 codes: half of it either way.
            ASSERT_LE(std::abs(before - after), 7) << layout.name << " sample " << i / 2;
        }
    }
}

// Creates both TEST_P tests above once for each entry of kConcreteInstructionSets, with levelName
// supplying the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Levels, PlanarConversionAtLevel, ::testing::ValuesIn(kConcreteInstructionSets),
                         test::levelName<::testing::TestParamInfo<InstructionSet>>);

}  // namespace
}  // namespace zidizaz
