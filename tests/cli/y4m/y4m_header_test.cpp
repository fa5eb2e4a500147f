// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m/y4m_header.h"

#include <gtest/gtest.h>

#include "cli/base/cli_error.h"

namespace zidizaz::cli {
namespace {

TEST(Y4mHeader, ReadsSizeColourSpaceDepthRangeAndInterlacing) {
    struct Case {
        const char* line;
        std::int32_t width;
        std::int32_t height;
        zidizaz_chroma chroma;
        int bitDepth;
        zidizaz_range range;
        char interlacing;
    };
    const Case cases[] = {
        {"YUV4MPEG2 W720 H576 F25:1 Ip A16:15 C420jpeg XYSCSS=420JPEG", 720, 576, ZIDIZAZ_CHROMA_420, 8,
         ZIDIZAZ_RANGE_LIMITED, 'p'},
        {"YUV4MPEG2 W3 H1", 3, 1, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED, 'p'},
        {"YUV4MPEG2 C444p10 H2 W4 XCOLORRANGE=FULL It", 4, 2, ZIDIZAZ_CHROMA_444, 10, ZIDIZAZ_RANGE_FULL, 't'},
        {"YUV4MPEG2 W1 H1 C422p12 XCOLORRANGE=LIMITED Ib", 1, 1, ZIDIZAZ_CHROMA_422, 12, ZIDIZAZ_RANGE_LIMITED, 'b'},
        {"YUV4MPEG2  W8  H8  Cmono ", 8, 8, ZIDIZAZ_CHROMA_MONO, 8, ZIDIZAZ_RANGE_LIMITED, 'p'},
        {"YUV4MPEG2 W8 H8 Cmono12 Im", 8, 8, ZIDIZAZ_CHROMA_MONO, 12, ZIDIZAZ_RANGE_LIMITED, 'm'},
        {"YUV4MPEG2 W8 H8 C420p16 XYSCSS=420P16", 8, 8, ZIDIZAZ_CHROMA_420, 16, ZIDIZAZ_RANGE_LIMITED, 'p'},
        {"YUV4MPEG2 W1920 H1088 C420paldv", 1920, 1088, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED, 'p'},
        {"YUV4MPEG2 W4096 H2160 C420mpeg2", 4096, 2160, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED, 'p'},
        {"YUV4MPEG2 W720 H480 F30000:1001 Ib A8:9 C411 XYSCSS=411", 720, 480, ZIDIZAZ_CHROMA_411, 8,
         ZIDIZAZ_RANGE_LIMITED, 'b'},
    };
    for (const Case& c : cases) {
        // The second argument is where the line starts in the stream. It only matters for the
        // offsets in fault messages, so 0 will do here.
        const StreamHeader header = parseStreamHeader(c.line, 0);
        // The line is kept byte for byte, double and trailing spaces included, not put together
        // again from the parsed fields.
        EXPECT_EQ(header.line, c.line);
        EXPECT_EQ(header.format.width, c.width) << c.line;
        EXPECT_EQ(header.format.height, c.height) << c.line;
        EXPECT_EQ(header.format.chroma, c.chroma) << c.line;
        EXPECT_EQ(header.format.bitDepth, c.bitDepth) << c.line;
        EXPECT_EQ(header.format.range, c.range) << c.line;
        EXPECT_EQ(header.interlacing, c.interlacing) << c.line;
    }
}

// The shape of the pixels, for the tuner to show; a tag that is no pair of
// whole numbers is taken for unknown (as 0:0 is), never refused, since the
// command only passes it on.
TEST(Y4mHeader, ReadsThePixelShapeAndTakesAnOddOneForUnknown) {
    struct Case {
        const char* tags;
        std::int64_t width;
        std::int64_t height;
    };
    // Both numbers fall back to 0 together: in A16: the 16 is dropped too, and in the last case
    // the valid 1 goes with a first number too large for 64 bits.
    const Case cases[] = {
        {"A16:15", 16, 15}, {"A8:9", 8, 9}, {"A0:0", 0, 0},    {"", 0, 0},         {"A", 0, 0},
        {"A16", 0, 0},      {"A16:", 0, 0}, {"A-16:15", 0, 0}, {"A16:15x", 0, 0}, {"A99999999999999999999:1", 0, 0},
    };
    for (const Case& c : cases) {
        // The empty tag leaves two spaces in a row, which must read the same as no A tag at all.
        const std::string line = std::string("YUV4MPEG2 W720 H576 ") + c.tags + " C420";
        const StreamHeader header = parseStreamHeader(line, 0);
        EXPECT_EQ(header.sampleAspectWidth, c.width) << line;
        EXPECT_EQ(header.sampleAspectHeight, c.height) << line;
        EXPECT_EQ(header.line, line);
    }
}

// The odd 5 x 3 size shows the rounding: halved chroma sides round up, so 4:2:0 has two planes of
// 3 x 2 beside 15 luma samples, 27 bytes in all, and 4:2:2 keeps the full height for 33.
TEST(Y4mHeader, FrameSizesOfEachLayout) {
    EXPECT_EQ(parseStreamHeader("YUV4MPEG2 W5 H3 C420", 0).format.frameBytes(), 15u + 2 * 3 * 2);
    EXPECT_EQ(parseStreamHeader("YUV4MPEG2 W5 H3 C422", 0).format.frameBytes(), 15u + 2 * 3 * 3);
    // 4:1:1: a quarter of the width, rounded up, at full height.
    EXPECT_EQ(parseStreamHeader("YUV4MPEG2 W5 H3 C411", 0).format.frameBytes(), 15u + 2 * 2 * 3);
    // With a width that divides by four, each chroma plane is 180 x 480, a quarter of the luma, so
    // the two add half of it.
    EXPECT_EQ(parseStreamHeader("YUV4MPEG2 W720 H480 C411", 0).format.frameBytes(), 720u * 480 * 3 / 2);
    // Depths above 8 bits take two bytes a sample in every plane: 45 samples make 90 bytes.
    EXPECT_EQ(parseStreamHeader("YUV4MPEG2 W5 H3 C444p10", 0).format.frameBytes(), 2 * (15u + 2 * 15));
    EXPECT_EQ(parseStreamHeader("YUV4MPEG2 W5 H3 Cmono16", 0).format.frameBytes(), 2 * 15u);
}

TEST(Y4mHeader, FaultsNameTheFieldAndItsByteOffset) {
    struct Case {
        const char* line;
        std::vector<const char*> message;
    };
    // Every header is parsed as if it began at byte 100, so an expected offset is 100 plus the
    // position of the field's letter: W at index 10 gives 110. The last two cases part the two
    // size limits: 16385 x 2 breaks the limit on a side with few pixels, while 10000 x 10000 keeps
    // both sides within it but has 100000000 pixels.
    const Case cases[] = {
        {"YUV4MPEG W2 H2", {"not a YUV4MPEG2 stream"}},
        {"YUV4MPEG2W2 H2", {"not a YUV4MPEG2 stream"}},
        {"YUV4MPEG2 H2", {"field W", "missing"}},
        {"YUV4MPEG2 W2", {"field H", "missing"}},
        {"YUV4MPEG2 W0 H2", {"field W", "byte offset 110", "'0' is not a positive whole number"}},
        {"YUV4MPEG2 W2 H-3", {"field H", "byte offset 113", "'-3'"}},
        {"YUV4MPEG2 Wabc H2", {"field W", "'abc'"}},
        {"YUV4MPEG2 W2x H2", {"field W", "'2x'"}},
        {"YUV4MPEG2 W99999999999999999999 H2", {"field W"}},
        {"YUV4MPEG2 W2 H2 C410", {"field C", "byte offset 116", "'410' is not supported", "420jpeg", "411", "mono16"}},
        {"YUV4MPEG2 W2 H2 C411p10", {"field C", "'411p10' is not supported"}},
        {"YUV4MPEG2 W2 H2 C444alpha", {"field C", "'444alpha'"}},
        {"YUV4MPEG2 W2 H2 XCOLORRANGE=TV", {"field XCOLORRANGE", "'TV' is neither LIMITED nor FULL"}},
        {"YUV4MPEG2 W16385 H2", {"frame size 16385x2 is too large", "16385 pixels a side is more than the 16384"}},
        {"YUV4MPEG2 W10000 H10000", {"10000x10000 is too large", "more than the 67108864", "would take about 844 MB"}},
    };
    for (const Case& c : cases) {
        try {
            parseStreamHeader(c.line, 100);
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted " << c.line;
        } catch (const CliError& error) {
            // Each part is looked for on its own, so the wording between the parts may change
            // without breaking the test.
            for (const char* part : c.message) {
                EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << c.line << ": " << error.what();
            }
        }
    }
}

TEST(Y4mHeader, FrameHeadersMayCarryParameters) {
    EXPECT_NO_THROW(checkFrameHeader("FRAME", 0, 0));
    EXPECT_NO_THROW(checkFrameHeader("FRAME Ib XFOO=1", 0, 0));
    try {
        // FRAMES begins with the right five letters, so a check of the prefix alone would accept
        // it; the word has to end there or be followed by a space.
        checkFrameHeader("FRAMES", 7, 1234);
        ADD_FAILURE();
    } catch (const CliError& error) {
        EXPECT_STREQ(error.what(), "frame 7 (byte offset 1234): expected a \"FRAME\" header, found \"FRAMES\"");
    }
}

}  // namespace
}  // namespace zidizaz::cli
