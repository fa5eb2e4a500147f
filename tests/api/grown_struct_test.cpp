// SPDX-License-Identifier: BSD-2-Clause
// A later release will add fields to the structs callers fill. This file is
// built twice (tests/api/CMakeLists.txt): as a caller built against
// this release's header, run on a library built from a header whose structs
// each end in one more field; and as a caller built against that grown
// header, run on this release's library. Either way the caller's defaults
// fill exactly its own structs, and the library reads the caller's settings,
// options and frames as they were meant.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/frame_driver.h"
#include "engine/work_frames.h"
#include "zidizaz/zidizaz.h"

namespace {

#ifdef ZIDIZAZ_GROWN_INTERFACE
constexpr bool kCallerIsNewer = true;
#else
constexpr bool kCallerIsNewer = false;
#endif

// A struct of the caller's followed by bytes nobody may write.
template <typename Struct>
struct Guarded {
    Struct value;
    unsigned char canary[32];

    Guarded() {
        std::memset(this, 0xA5, sizeof *this);
    }
    bool canaryIntact() const {
        for (unsigned char byte : canary) {
            if (byte != 0xA5) return false;
        }
        return true;
    }
};

TEST(GrownStructs, TheDefaultFunctionsFillExactlyTheCallersStructs) {
    Guarded<zidizaz_settings> settings;
    zidizaz_default_settings(&settings.value);
    EXPECT_TRUE(settings.canaryIntact());
    EXPECT_EQ(settings.value.struct_size, sizeof(zidizaz_settings));
    EXPECT_EQ(settings.value.strength, ZIDIZAZ_STRENGTH_DEFAULT);
    EXPECT_EQ(settings.value.show_high_band, ZIDIZAZ_SHOW_HIGH_BAND_DEFAULT);

    Guarded<zidizaz_planar_frame> frame;
    zidizaz_default_planar_frame(&frame.value);
    EXPECT_TRUE(frame.canaryIntact());
    EXPECT_EQ(frame.value.struct_size, sizeof(zidizaz_planar_frame));
    EXPECT_EQ(frame.value.bit_depth, 8);
    EXPECT_EQ(frame.value.sample_step[2], 0);

    Guarded<zidizaz_context_options> options;
    zidizaz_default_context_options(&options.value);
    EXPECT_TRUE(options.canaryIntact());
    EXPECT_EQ(options.value.struct_size, sizeof(zidizaz_context_options));
    EXPECT_EQ(options.value.isa, ZIDIZAZ_ISA_BEST);
#ifdef ZIDIZAZ_GROWN_INTERFACE
    // The library before the field knows nothing of it, and leaves no garbage there.
    EXPECT_EQ(settings.value.grown_field, 0);
    EXPECT_EQ(frame.value.grown_field, 0);
    EXPECT_EQ(options.value.grown_field, 0);
#endif
}

std::vector<zidizaz_yc_pixel> noisyFrame(std::int32_t width, std::int32_t height) {
    std::mt19937 random(11);
    std::vector<zidizaz_yc_pixel> frame(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const int x = static_cast<int>(i % width);
        const int y = static_cast<int>(i / width);
        frame[i] = zidizaz_yc_pixel{static_cast<std::int16_t>(1500 + ((x / 8 + y / 8) % 3) * 60 + random() % 40),
                                    static_cast<std::int16_t>(random() % 200 - 100),
                                    static_cast<std::int16_t>(random() % 200 - 100)};
    }
    return frame;
}

TEST(GrownStructs, TheLibraryReadsTheCallersSettingsOptionsAndFrames) {
    const std::int32_t width = 37, height = 29;
    zidizaz_context_options options;
    zidizaz_default_context_options(&options);
    options.max_width = width;
    options.max_height = height;
    options.threads = 3;
    options.isa = ZIDIZAZ_ISA_SSE2;
    zidizaz_settings settings;
    zidizaz_default_settings(&settings);
    settings.strength = 120;
    settings.threshold = 150;
    settings.mode = 1;
#ifdef ZIDIZAZ_GROWN_INTERFACE
    // Set, and ignored by a library that does not know them.
    options.grown_field = 77;
    settings.grown_field = 77;
#endif
    zidizaz_context* context = nullptr;
    ASSERT_EQ(zidizaz_context_create(&options, &context), ZIDIZAZ_OK) << zidizaz_last_error();
    EXPECT_EQ(zidizaz_context_threads(context), 3);
    EXPECT_NE(zidizaz_context_isa(context), ZIDIZAZ_ISA_AVX2);

    // YcPixel frames: the engine's bits for these settings.
    const std::vector<zidizaz_yc_pixel> source = noisyFrame(width, height);
    std::vector<zidizaz_yc_pixel> filtered(source.size());
    ASSERT_EQ(zidizaz_filter_yc(context, source.data(), filtered.data(), width, height, width, &settings), ZIDIZAZ_OK)
        << zidizaz_last_error();
    zidizaz::SizedWorkFrames work(width, height);
    std::vector<zidizaz::YcPixel> expected(source.size());
    zidizaz::Settings engineSettings;
    engineSettings.strength = 120;
    engineSettings.threshold = 150;
    engineSettings.mode = 1;
    zidizaz::filterFrame(reinterpret_cast<const zidizaz::YcPixel*>(source.data()), expected.data(),
                         zidizaz::FrameShape{width, height, width}, engineSettings, work.context(),
                         zidizaz::InstructionSet::Reference);
    EXPECT_EQ(std::memcmp(filtered.data(), expected.data(), filtered.size() * sizeof filtered[0]), 0);

    // Planar frames: 10-bit 4:2:2 with padded rows, through both conversions
    // and the filter, agree with each other.
    const std::int32_t chromaWidth = (width + 1) / 2;
    const std::ptrdiff_t strides[3] = {2 * width + 6, 2 * chromaWidth + 4, 2 * chromaWidth + 4};
    std::vector<std::uint8_t> in(static_cast<std::size_t>(height) * (strides[0] + 2 * strides[1]));
    std::vector<std::uint8_t> out(in.size()), viaPixels(in.size());
    auto framesOver = [&](std::vector<std::uint8_t>& bytes) {
        zidizaz_planar_frame frame;
        zidizaz_default_planar_frame(&frame);
        frame.width = width;
        frame.height = height;
        frame.chroma = ZIDIZAZ_CHROMA_422;
        frame.bit_depth = 10;
        frame.data[0] = bytes.data();
        frame.data[1] = bytes.data() + height * strides[0];
        frame.data[2] = bytes.data() + height * (strides[0] + strides[1]);
        for (int p = 0; p < 3; ++p) frame.stride[p] = strides[p];
#ifdef ZIDIZAZ_GROWN_INTERFACE
        frame.grown_field = 77;
#endif
        return frame;
    };
    const zidizaz_planar_frame inFrame = framesOver(in), outFrame = framesOver(out), viaFrame = framesOver(viaPixels);
    ASSERT_EQ(zidizaz_yc_to_planar(source.data(), width, &inFrame), ZIDIZAZ_OK) << zidizaz_last_error();
    ASSERT_EQ(zidizaz_filter_planar(context, &inFrame, &outFrame, &settings), ZIDIZAZ_OK) << zidizaz_last_error();
    std::vector<zidizaz_yc_pixel> decoded(source.size()), decodedFiltered(source.size());
    ASSERT_EQ(zidizaz_planar_to_yc(&inFrame, decoded.data(), width), ZIDIZAZ_OK);
    ASSERT_EQ(zidizaz_filter_yc(context, decoded.data(), decodedFiltered.data(), width, height, width, &settings),
              ZIDIZAZ_OK);
    ASSERT_EQ(zidizaz_yc_to_planar(decodedFiltered.data(), width, &viaFrame), ZIDIZAZ_OK);
    EXPECT_EQ(out, viaPixels);
    EXPECT_NE(out, in);

    // A struct not started from its default function is refused either way.
    zidizaz_settings unsized = settings;
    unsized.struct_size = 0;
    EXPECT_EQ(zidizaz_filter_yc(context, source.data(), filtered.data(), width, height, width, &unsized),
              ZIDIZAZ_ERROR_VERSION);
    zidizaz_context_destroy(context);
    RecordProperty("caller", kCallerIsNewer ? "newer than the library" : "older than the library");
}

// Arrays of frames are the caller's arrays: the library finds each frame one
// caller's struct after the one before, whichever release's header laid the
// array out (it once stepped by its own struct, and read the second frame
// from the middle of the first or past it).
TEST(GrownStructs, TheLibraryStepsThroughArraysOfTheCallersFrames) {
    const std::int32_t width = 40, height = 24, count = 2;
    const std::size_t lumaBytes = static_cast<std::size_t>(width) * height, chromaBytes = lumaBytes / 4;
    const std::size_t frameBytes = lumaBytes + 2 * chromaBytes;
    // Two sources, their destinations in one call, and in one call each.
    std::vector<std::uint8_t> bytes(3 * count * frameBytes);
    std::mt19937 random(3);
    for (std::size_t i = 0; i < count * frameBytes; ++i) bytes[i] = static_cast<std::uint8_t>(60 + random() % 120);
    std::vector<zidizaz_planar_frame> frames(3 * count);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        zidizaz_planar_frame& frame = frames[f];
        zidizaz_default_planar_frame(&frame);
        frame.width = width;
        frame.height = height;
        std::uint8_t* start = bytes.data() + f * frameBytes;
        frame.data[0] = start;
        frame.data[1] = start + lumaBytes;
        frame.data[2] = start + lumaBytes + chromaBytes;
        frame.stride[0] = width;
        frame.stride[1] = frame.stride[2] = width / 2;
#ifdef ZIDIZAZ_GROWN_INTERFACE
        frame.grown_field = 77;
#endif
    }
    zidizaz_context_options options;
    zidizaz_default_context_options(&options);
    options.max_width = width;
    options.max_height = height;
    options.threads = 2;
    zidizaz_context* context = nullptr;
    ASSERT_EQ(zidizaz_context_create(&options, &context), ZIDIZAZ_OK) << zidizaz_last_error();
    zidizaz_settings settings;
    zidizaz_default_settings(&settings);
    settings.threshold = 150;
    ASSERT_EQ(zidizaz_filter_planar_frames(context, count, &frames[0], &frames[count], &settings), ZIDIZAZ_OK)
        << zidizaz_last_error();
    for (std::int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(zidizaz_filter_planar(context, &frames[i], &frames[2 * count + i], &settings), ZIDIZAZ_OK)
            << zidizaz_last_error();
        const std::uint8_t* together = bytes.data() + (count + i) * frameBytes;
        const std::uint8_t* alone = bytes.data() + (2 * count + i) * frameBytes;
        EXPECT_TRUE(std::equal(together, together + frameBytes, alone)) << "frame " << i;
    }
    // The two frames are told apart: their results differ.
    EXPECT_FALSE(std::equal(bytes.data() + count * frameBytes, bytes.data() + (count + 1) * frameBytes,
                            bytes.data() + (count + 1) * frameBytes));
    zidizaz_context_destroy(context);
}

}  // namespace
