// SPDX-License-Identifier: BSD-2-Clause
// Which decoded pictures go straight into the filter from their planes, and
// what the others are converted to.

#include "cli/libav/planar_layout.h"

#include <gtest/gtest.h>

namespace zidizaz::cli::libav {
namespace {

// Checks the choice between reading a decoded picture where it lies and converting it first. The
// first test takes formats that need no conversion and compares the layout found for them, using
// this struct as the table row; the second follows other formats to the one they are converted to.
// Formats are looked up by their FFmpeg names.
struct Straight {
    const char* format;
    zidizaz_chroma chroma;
    int bitDepth;
    int chromaStep;  // bytes from one Cb sample to the next
    bool alpha;
};

TEST(PlanarLayoutTest, FormatsTheLibraryReadsWhereTheyLie) {
    const Straight cases[] = {
        {"yuv420p", ZIDIZAZ_CHROMA_420, 8, 1, false},     {"yuvj420p", ZIDIZAZ_CHROMA_420, 8, 1, false},
        {"yuv422p10le", ZIDIZAZ_CHROMA_422, 10, 2, false}, {"yuv444p12le", ZIDIZAZ_CHROMA_444, 12, 2, false},
        {"yuv420p16le", ZIDIZAZ_CHROMA_420, 16, 2, false}, {"yuv420p9le", ZIDIZAZ_CHROMA_420, 9, 2, false},
        {"gray", ZIDIZAZ_CHROMA_MONO, 8, 0, false},        {"gray10le", ZIDIZAZ_CHROMA_MONO, 10, 0, false},
        {"nv12", ZIDIZAZ_CHROMA_420, 8, 2, false},         {"nv21", ZIDIZAZ_CHROMA_420, 8, 2, false},
        {"nv16", ZIDIZAZ_CHROMA_422, 8, 2, false},         {"p016le", ZIDIZAZ_CHROMA_420, 16, 4, false},
        {"yuyv422", ZIDIZAZ_CHROMA_422, 8, 4, false},      {"uyvy422", ZIDIZAZ_CHROMA_422, 8, 4, false},
        {"yuva420p", ZIDIZAZ_CHROMA_420, 8, 1, true},      {"ya8", ZIDIZAZ_CHROMA_MONO, 8, 0, true},
    };
    for (const Straight& c : cases) {
        const std::optional<PlanarLayout> layout = layoutTakenStraight(av_get_pix_fmt(c.format));
        // The layout is dereferenced below, so a format not taken must end the test here.
        ASSERT_TRUE(layout) << c.format;
        EXPECT_EQ(layout->chroma, c.chroma) << c.format;
        EXPECT_EQ(layout->bitDepth, c.bitDepth) << c.format;
        // The step tells the packings apart: 1 for planar 8-bit, 2 for nv12 where Cb and Cr
        // alternate, 4 for yuyv422 with luma between them. Mono has no Cb to check.
        if (c.chroma != ZIDIZAZ_CHROMA_MONO) EXPECT_EQ(layout->components[1].step, c.chromaStep) << c.format;
        EXPECT_EQ(layout->hasAlpha(), c.alpha) << c.format;
    }
    // NV21 has Cr first: Cb is the second byte of each pair.
    const std::optional<PlanarLayout> nv21 = layoutTakenStraight(AV_PIX_FMT_NV21);
    // The step is 2 for both nv12 and nv21, so only the offsets show the swapped order.
    EXPECT_EQ(nv21->components[1].offset, 1);
    EXPECT_EQ(nv21->components[2].offset, 0);
}

// The target keeps at least the source's chroma resolution: yuv440p has full width chroma, so it
// goes to yuv444p and not yuv420p. Alpha is kept too, as with rgba.
TEST(PlanarLayoutTest, OthersGoToTheNearestAtTheSameDepthOrMore) {
    const std::pair<const char*, const char*> cases[] = {
        {"yuv411p", "yuv422p"},       {"yuv440p", "yuv444p"},        {"yuv410p", "yuv420p"},
        {"p010le", "yuv420p10le"},    {"rgb24", "yuv444p"},          {"gbrp10le", "yuv444p10le"},
        {"rgba", "yuva444p"},         {"rgb48le", "yuv444p16le"},    {"yuv420p10be", "yuv420p10le"},
        {"monow", "gray"},            {"pal8", "yuva444p"},          {"y210le", "yuv422p10le"},
        {"grayf32le", "gray16le"},    {"ya16le", "ya16le"},
    };
    for (const auto& [from, to] : cases) {
        const AVPixelFormat format = av_get_pix_fmt(from);
        // A name FFmpeg does not know would give no format to test.
        ASSERT_NE(format, AV_PIX_FMT_NONE) << from;
        // A format taken straight stands for itself, which lets ya16le be listed with itself as
        // target.
        const AVPixelFormat nearest = layoutTakenStraight(format) ? format : nearestTakenFormat(format);
        EXPECT_EQ(pixelFormatName(nearest), to) << from;
    }
}

}  // namespace
}  // namespace zidizaz::cli::libav
