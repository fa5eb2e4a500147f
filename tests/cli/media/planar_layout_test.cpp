// SPDX-License-Identifier: BSD-2-Clause
// Which decoded pictures go straight into the filter from their planes, and
// what the others are converted to.

#include "cli/media/planar_layout.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zidizaz::cli::libav {
namespace {

// One row of the table below: a format by FFmpeg's name for it, and the layout the lookup must
// give for that format.
struct Straight {
    const char* format;
    zidizaz_chroma chroma;
    int bitDepth;
    // Grows with sample size and interleaving: 1 for yuv420p, 2 for yuv422p10le (two-byte samples)
    // and for nv12 (Cb and Cr alternate), 4 for p016le (both at once) and for yuyv422 (one Cb in
    // each Y Cb Y Cr group). The 0 of the mono rows is a filler that is not compared.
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
        {"yuv411p", ZIDIZAZ_CHROMA_411, 8, 1, false},      {"yuvj411p", ZIDIZAZ_CHROMA_411, 8, 1, false},
    };
    for (const Straight& c : cases) {
        const std::optional<PlanarLayout> layout = layoutTakenStraight(av_get_pix_fmt(c.format));
        // Must be an ASSERT: the lines after it dereference the layout, so a format without one
        // has to end the test here.
        ASSERT_TRUE(layout) << c.format;
        EXPECT_EQ(layout->chroma, c.chroma) << c.format;
        EXPECT_EQ(layout->bitDepth, c.bitDepth) << c.format;
        if (c.chroma != ZIDIZAZ_CHROMA_MONO) EXPECT_EQ(layout->components[1].step, c.chromaStep) << c.format;
        EXPECT_EQ(layout->hasAlpha(), c.alpha) << c.format;
    }
    // NV21 has Cr first: Cb is the second byte of each pair.
    const std::optional<PlanarLayout> nv21 = layoutTakenStraight(AV_PIX_FMT_NV21);
    // Dereferenced without a check of its own, as nv21 is also in the table and the loop would
    // have ended the test had it no layout.
    EXPECT_EQ(nv21->components[1].offset, 1);
    EXPECT_EQ(nv21->components[2].offset, 0);
}

TEST(PlanarLayoutTest, OthersGoToTheNearestAtTheSameDepthOrMore) {
    // Chroma is not made coarser on the way: yuv440p, full across and halved down, goes to
    // yuv444p, and yuv410p to the finer yuv420p. pal8 gets an alpha plane because palette entries
    // can carry alpha.
    const std::pair<const char*, const char*> cases[] = {
        {"yuv411p", "yuv411p"},       {"yuv440p", "yuv444p"},        {"yuv410p", "yuv420p"},
        // 4:1:1 packed with luma, whose luma has no single step: its samples
        // as they are, in planes.
        {"uyyvyy411", "yuv411p"},
        {"p010le", "yuv420p10le"},    {"rgb24", "yuv444p"},          {"gbrp10le", "yuv444p10le"},
        {"rgba", "yuva444p"},         {"rgb48le", "yuv444p16le"},    {"yuv420p10be", "yuv420p10le"},
        {"monow", "gray"},            {"pal8", "yuva444p"},          {"y210le", "yuv422p10le"},
        {"grayf32le", "gray16le"},    {"ya16le", "ya16le"},
    };
    for (const auto& [from, to] : cases) {
        const AVPixelFormat format = av_get_pix_fmt(from);
        // FFmpeg answers an unknown name with AV_PIX_FMT_NONE, so a misspelt row stops here
        // instead of being looked up as a format.
        ASSERT_NE(format, AV_PIX_FMT_NONE) << from;
        // The nearest format is asked for only where there is no straight layout; a format that
        // has one, as yuv411p does, stands for itself.
        const AVPixelFormat nearest = layoutTakenStraight(format) ? format : nearestTakenFormat(format);
        EXPECT_EQ(pixelFormatName(nearest), to) << from;
    }
}

TEST(PlanarLayoutTest, TheFormatWithoutAlphaHasTheColourPlanesWhereTheyLie) {
    const std::pair<const char*, const char*> cases[] = {
        {"yuva420p", "yuv420p"},         {"yuva444p", "yuv444p"},         {"yuva422p10le", "yuv422p10le"},
        {"yuva444p16le", "yuv444p16le"}, {"ya8", "none"},                 {"yuv420p", "none"},
    };
    for (const auto& [from, to] : cases) {
        const AVPixelFormat without = formatWithoutAlpha(av_get_pix_fmt(from));
        // "none" covers two cases: yuv420p has no alpha to leave out, and ya8 has luma and alpha
        // in alternate bytes, which gray, with a luma sample in every byte, cannot describe.
        EXPECT_EQ(without == AV_PIX_FMT_NONE ? std::string("none") : pixelFormatName(without), to) << from;
    }
}

// Every alpha sample is looked at, and only those: the last pixel's alpha
// a code short of opaque makes the picture so; its colour samples at any
// code do not.
TEST(PlanarLayoutTest, APictureIsOpaqueWhenEveryAlphaSampleIsAtItsTop) {
    for (const char* name : {"yuva420p", "yuva444p10le", "yuva422p16le", "ya8", "ya16le", "yuv420p"}) {
        const AVPixelFormat format = av_get_pix_fmt(name);
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        const bool alpha = (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
        // FFmpeg's descriptors list alpha after the colour components. For yuv420p this is Cr
        // instead, which is harmless as `last` is written to only where there is alpha.
        const AVComponentDescriptor& last = descriptor->comp[descriptor->nb_components - 1];
        FramePtr frame = allocateFrame();
        frame->format = format;
        // 37 is no multiple of 8 or 16, so a check that goes by blocks has a remainder in each
        // row, where the last pixel lies.
        frame->width = 37;
        frame->height = 11;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0) << name;
        // The code of full opacity: 255 at 8 bits, 1023 at 10, 65535 at 16.
        const unsigned top = (1u << last.depth) - 1u;
        // Step and offset are in bytes: alpha of ya8 (offset 1, step 2) at x = 3 is byte 7 of its
        // row. x and y are not scaled for subsampling, so this fits luma and alpha but not reduced
        // chroma planes.
        const auto sampleAt = [&](const AVComponentDescriptor& component, int x, int y) {
            return frame->data[component.plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[component.plane] +
                   component.offset + x * component.step;
        };
        const auto set = [&](const AVComponentDescriptor& component, int x, int y, unsigned code) {
            std::uint8_t* at = sampleAt(component, x, y);
            if (component.depth > 8) {
                const auto word = static_cast<std::uint16_t>(code);
                std::memcpy(at, &word, 2);
            } else {
                *at = static_cast<std::uint8_t>(code);
            }
        };
        // A new buffer's contents are undefined, so whole rows are cleared, padding included.
        // Padding stays 0 after the alpha is filled, and a check reading past the width would find
        // it not opaque. Chroma rows round up: 11 become 6 in 4:2:0.
        for (int p = 0; p < 4 && frame->data[p] != nullptr; ++p) {
            const int rows = p == 1 || p == 2 ? AV_CEIL_RSHIFT(frame->height, descriptor->log2_chroma_h) : frame->height;
            std::memset(frame->data[p], 0, static_cast<std::size_t>(frame->linesize[p]) * static_cast<std::size_t>(rows));
        }
        if (alpha) {
            for (int y = 0; y < frame->height; ++y) {
                for (int x = 0; x < frame->width; ++x) set(last, x, y, top);
            }
        }
        // Holds for yuv420p too, though all its samples are 0: without alpha there is nothing to
        // see through.
        EXPECT_TRUE(isOpaque(*frame)) << name;
        if (!alpha) continue;
        set(descriptor->comp[0], frame->width - 1, frame->height - 1, 0);
        EXPECT_TRUE(isOpaque(*frame)) << name;
        set(last, frame->width - 1, frame->height - 1, top - 1);
        // One code below the top, 65534 at 16 bits, differs only in the low byte, so comparing
        // high bytes alone would miss it.
        EXPECT_FALSE(isOpaque(*frame)) << name;
        set(last, frame->width - 1, frame->height - 1, top);
        set(last, 0, 0, 0);
        // The last sample is back at its top, so only the first one can make the answer false.
        EXPECT_FALSE(isOpaque(*frame)) << name;
    }
}

}  // namespace
}  // namespace zidizaz::cli::libav
