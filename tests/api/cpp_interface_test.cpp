// SPDX-License-Identifier: BSD-2-Clause
// The C++ interface: its structs are the C structs with the C defaults, a
// failure is an Error carrying the C status and message, and a Filter gives
// the C interface's bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zidizaz/zidizaz.hpp"

namespace {

// Both objects are compared byte for byte, so a default that differs in a single field fails the
// test. The size is that of the C struct, so only the part the C interface sees takes part.
TEST(CppInterface, TheStructsAreTheCStructsWithTheirDefaults) {
    const zidizaz::FilterSettings settings;
    zidizaz_settings c;
    zidizaz_default_settings(&c);
    EXPECT_EQ(std::memcmp(static_cast<const zidizaz_settings*>(&settings), &c, sizeof c), 0);
    EXPECT_FALSE(settings.isIdentity());
    zidizaz::FilterSettings passThrough;
    // A zero threshold alone makes the settings an identity; strength and the other fields keep
    // their defaults.
    passThrough.threshold = 0;
    EXPECT_TRUE(passThrough.isIdentity());

    const zidizaz::FilterOptions options;
    zidizaz_context_options cOptions;
    zidizaz_default_context_options(&cOptions);
    EXPECT_EQ(std::memcmp(static_cast<const zidizaz_context_options*>(&options), &cOptions, sizeof cOptions), 0);

    const zidizaz::Planes planes;
    EXPECT_EQ(planes.struct_size, sizeof(zidizaz_planar_frame));
    EXPECT_EQ(planes.chroma, ZIDIZAZ_CHROMA_420);
    EXPECT_EQ(planes.bit_depth, 8);
    EXPECT_EQ(planes.data[0], nullptr);
}

TEST(CppInterface, FailuresThrowTheStatusAndTheMessage) {
    zidizaz::FilterOptions options;
    // Only the thread count is changed from the defaults, so the refusal can be put down to it,
    // and the message has to quote the value.
    options.threads = -2;
    try {
        zidizaz::Filter filter(options);
        // Reached only if the constructor did not throw. A try block is used because EXPECT_THROW
        // would not let the status and message be examined.
        ADD_FAILURE() << "threads -2 was accepted";
    } catch (const zidizaz::Error& error) {
        EXPECT_EQ(error.status(), ZIDIZAZ_ERROR_INVALID_ARGUMENT);
        EXPECT_NE(std::string(error.what()).find("threads -2"), std::string::npos) << error.what();
    }
    EXPECT_THROW(zidizaz::isaFromName("fastest"), zidizaz::Error);
    // Naming an unknown value yields a string, whereas looking up an unknown name above throws.
    EXPECT_STREQ(zidizaz::isaName(static_cast<zidizaz_isa>(9)), "unknown");

    const zidizaz::Planes empty;  // no size, no planes
    // Sixteen pixels at a stride of 4 are a real buffer, which leaves the empty frame as the thing
    // to refuse.
    std::vector<zidizaz_yc_pixel> pixels(16);
    try {
        zidizaz::planarToYc(empty, pixels.data(), 4);
        ADD_FAILURE() << "an empty frame was converted";
    } catch (const zidizaz::Error& error) {
        EXPECT_EQ(error.status(), ZIDIZAZ_ERROR_INVALID_ARGUMENT);
    }
    EXPECT_THROW(zidizaz::ycToPlanar(pixels.data(), 4, empty), zidizaz::Error);
}

TEST(CppInterface, AFilterGivesTheCInterfacesBytes) {
    const std::int32_t width = 24, height = 18;
    std::vector<std::uint8_t> in(static_cast<std::size_t>(width) * height * 3 / 2), out(in.size()), cOut(in.size());
    // Runs of eight bytes step through 60, 100 and 140 with a ramp of 0 to 4 on top: byte 8 is 40
    // + 60 + 3 = 103. The peak is 144, so nothing wraps.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(((i / 8) % 3) * 40 + 60 + i % 5);
    // The planes point into the vector, which must outlive them and not be resized. At 24x18 luma
    // takes 432 bytes and each chroma plane 108, so the planes start at 0, 432 and 540.
    auto i420 = [&](std::vector<std::uint8_t>& bytes) {
        zidizaz::Planes planes;
        planes.width = width;
        planes.height = height;
        planes.data[0] = bytes.data();
        planes.data[1] = bytes.data() + width * height;
        planes.data[2] = bytes.data() + width * height * 5 / 4;
        planes.stride[0] = width;
        planes.stride[1] = planes.stride[2] = width / 2;
        return planes;
    };
    zidizaz::FilterOptions options;
    options.max_width = width;
    options.max_height = height;
    options.threads = 2;
    zidizaz::Filter filter(options);
    EXPECT_EQ(filter.threads(), 2);
    // The filter reports the instruction set it settled on, not the request for the best one.
    EXPECT_NE(filter.isa(), ZIDIZAZ_ISA_BEST);
    zidizaz::FilterSettings settings;
    settings.threshold = 120;
    settings.strength = 90;
    filter.filter(i420(in), i420(out), settings);

    zidizaz_context* context = nullptr;
    ASSERT_EQ(zidizaz_context_create(&options, &context), ZIDIZAZ_OK);
    const zidizaz::Planes source = i420(in), destination = i420(cOut);
    ASSERT_EQ(zidizaz_filter_planar(context, &source, &destination, &settings), ZIDIZAZ_OK);
    zidizaz_context_destroy(context);
    EXPECT_EQ(out, cOut);
    // Without this, a filter that merely copied its input would pass the comparison above.
    EXPECT_NE(out, in);

    // The conversions on their own, and the YcPixel path, give the same bytes.
    std::vector<zidizaz_yc_pixel> pixels(static_cast<std::size_t>(width) * height), filtered(pixels.size());
    std::vector<std::uint8_t> viaPixels(in.size());
    zidizaz::planarToYc(i420(in), pixels.data(), width);
    filter.filter(pixels.data(), filtered.data(), width, height, width, settings);
    zidizaz::ycToPlanar(filtered.data(), width, i420(viaPixels));
    EXPECT_EQ(viaPixels, out);

    // Two frames in one call: the same bytes each.
    std::vector<std::uint8_t> twice(in.size()), secondOut(in.size());
    // Both entries read the same input but write to separate buffers, so a frame that was skipped
    // would leave zeros and show up.
    const zidizaz_planar_frame sources[] = {i420(in), i420(in)};
    const zidizaz_planar_frame destinations[] = {i420(twice), i420(secondOut)};
    filter.filter(sources, destinations, 2, settings);
    EXPECT_EQ(twice, out);
    EXPECT_EQ(secondOut, out);
}

}  // namespace
