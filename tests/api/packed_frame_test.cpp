// SPDX-License-Identifier: BSD-2-Clause
// Packed frames through the interface: the bytes of a frame of every
// layout, depth and an odd size, the planes pointed at back to back as
// YUV4MPEG2 and I420 buffers hold them, and what is refused.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zidizaz/zidizaz.hpp"

namespace zidizaz {
namespace {

// Checks the calls that size a packed frame and point its planes into one buffer. The first test
// works out plane sizes from its own table of chroma divisors, then compares the library's size,
// pointers and strides with them and passes the pointed frame on to the conversion. The second
// feeds in bad frames, buffers and null pointers, expects a particular status for each, and ends
// with the C++ wrappers, which throw instead.
struct Layout {
    zidizaz_chroma chroma;
    int chromaWidthDivisor;   // 0: no chroma
    int chromaHeightDivisor;
};

const Layout kLayouts[] = {
    {ZIDIZAZ_CHROMA_420, 2, 2}, {ZIDIZAZ_CHROMA_422, 2, 1}, {ZIDIZAZ_CHROMA_411, 4, 1},
    {ZIDIZAZ_CHROMA_444, 1, 1}, {ZIDIZAZ_CHROMA_MONO, 0, 0},
};

// Rounds up, so a partly covered chroma sample still counts: 7 columns halved give (7 + 1) / 2 =
// 4. The divisor must not be 0, so callers test for monochrome first.
std::size_t ceilDiv(std::int32_t value, int divisor) { return static_cast<std::size_t>((value + divisor - 1) / divisor); }

TEST(PackedFrame, PlanesLieBackToBackForEveryLayoutAndDepth) {
    for (const Layout& layout : kLayouts) {
        for (const int depth : {8, 10, 16}) {
            for (const std::int32_t width : {1, 7, 720}) {
                // Both heights are odd, so 4:2:0 has to round its chroma rows up as well: 577
                // gives 289 and 5 gives 3.
                const std::int32_t height = width == 720 ? 577 : 5;
                Planes frame;
                frame.width = width;
                frame.height = height;
                frame.chroma = layout.chroma;
                frame.bit_depth = depth;
                // Any depth above 8 takes two whole bytes a sample, so 10 and 16 bits expect the
                // same sizes.
                const std::size_t sample = depth > 8 ? 2 : 1;
                const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sample;
                const std::size_t chromaWidth = layout.chromaWidthDivisor ? ceilDiv(width, layout.chromaWidthDivisor) : 0;
                const std::size_t chromaHeight = layout.chromaHeightDivisor ? ceilDiv(height, layout.chromaHeightDivisor) : 0;
                const std::size_t chroma = chromaWidth * chromaHeight * sample;
                SCOPED_TRACE(testing::Message() << "chroma " << layout.chroma << ", " << depth << " bits, " << width
                                                << "x" << height);
                // For 7x5 in 4:2:0 at 8 bits, luma is 35 bytes and each chroma plane 4 * 3 = 12,
                // 59 in all. A mismatch ends the test here, before a buffer of that size is used.
                ASSERT_EQ(zidizaz_packed_frame_size(&frame), luma + 2 * chroma);
                std::vector<std::uint8_t> buffer(luma + 2 * chroma);
                ASSERT_EQ(zidizaz_point_packed_frame(&frame, buffer.data(), buffer.size()), ZIDIZAZ_OK);
                EXPECT_EQ(frame.data[0], buffer.data());
                // Strides are counted in bytes, not samples, hence the factor.
                EXPECT_EQ(frame.stride[0], static_cast<std::ptrdiff_t>(width * sample));
                if (layout.chromaWidthDivisor != 0) {
                    EXPECT_EQ(frame.data[1], buffer.data() + luma);
                    EXPECT_EQ(frame.data[2], buffer.data() + luma + chroma);
                    EXPECT_EQ(frame.stride[1], static_cast<std::ptrdiff_t>(chromaWidth * sample));
                    EXPECT_EQ(frame.stride[2], frame.stride[1]);
                }
                // The library takes the frame as pointed.
                std::vector<zidizaz_yc_pixel> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
                EXPECT_EQ(zidizaz_planar_to_yc(&frame, pixels.data(), width), ZIDIZAZ_OK) << zidizaz_last_error();
            }
        }
    }
}

TEST(PackedFrame, WhatIsRefusedLeavesTheFrameAsItWas) {
    std::vector<std::uint8_t> buffer(64);
    struct Case {
        const char* name;
        // Chroma is held as a plain integer so that a case can carry 9, which names no layout; it
        // is cast when the frame is filled.
        std::int32_t width, height, chroma, bitDepth;
        std::size_t bufferSize;
        zidizaz_status status;
    };
    // A 4x4 frame in 4:2:0 at 8 bits needs 16 + 4 + 4 = 24 bytes, so 23 is one short.
    const Case cases[] = {
        {"a buffer one byte short", 4, 4, ZIDIZAZ_CHROMA_420, 8, 23, ZIDIZAZ_ERROR_INVALID_ARGUMENT},
        {"no layout", 4, 4, 9, 8, 64, ZIDIZAZ_ERROR_INVALID_ARGUMENT},
        {"an empty frame", 0, 4, ZIDIZAZ_CHROMA_420, 8, 64, ZIDIZAZ_ERROR_INVALID_ARGUMENT},
        {"17 bits", 4, 4, ZIDIZAZ_CHROMA_420, 17, 64, ZIDIZAZ_ERROR_INVALID_ARGUMENT},
        {"a side beyond the limit", ZIDIZAZ_MAX_FRAME_SIDE + 1, 1, ZIDIZAZ_CHROMA_MONO, 8, 64,
         ZIDIZAZ_ERROR_FRAME_TOO_LARGE},
    };
    for (const Case& c : cases) {
        Planes frame;
        frame.width = c.width;
        frame.height = c.height;
        frame.chroma = static_cast<zidizaz_chroma>(c.chroma);
        frame.bit_depth = c.bitDepth;
        const Planes before = frame;
        EXPECT_EQ(zidizaz_point_packed_frame(&frame, buffer.data(), c.bufferSize), c.status) << c.name;
        EXPECT_EQ(frame.data[0], before.data[0]) << c.name;
        // The size of 64 marks the cases whose frame is itself invalid and so has size 0. The
        // short-buffer case is left out because its frame is valid.
        if (c.bufferSize == 64) EXPECT_EQ(zidizaz_packed_frame_size(&frame), 0u) << c.name;
    }
    Planes frame;
    frame.width = frame.height = 4;
    EXPECT_EQ(zidizaz_point_packed_frame(nullptr, buffer.data(), buffer.size()), ZIDIZAZ_ERROR_NULL_POINTER);
    EXPECT_EQ(zidizaz_point_packed_frame(&frame, nullptr, buffer.size()), ZIDIZAZ_ERROR_NULL_POINTER);
    EXPECT_EQ(zidizaz_packed_frame_size(nullptr), 0u);
    // Set only after the null checks, which need the frame otherwise intact.
    frame.struct_size = 8;
    EXPECT_EQ(zidizaz_point_packed_frame(&frame, buffer.data(), buffer.size()), ZIDIZAZ_ERROR_VERSION);
    // The C++ layer throws the library's words.
    Planes tooLarge;
    tooLarge.width = tooLarge.height = 1 << 20;
    EXPECT_THROW(packedFrameSize(tooLarge), Error);
    tooLarge.width = tooLarge.height = 4;
    // The sides are small again, so the throw comes from the buffer: luma alone needs at least 16
    // bytes.
    EXPECT_THROW(pointPackedFrame(tooLarge, buffer.data(), 3), Error);
}

}  // namespace
}  // namespace zidizaz
