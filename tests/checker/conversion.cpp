// SPDX-License-Identifier: BSD-2-Clause
// The planar conversion of the band pipeline (planar/planar_conversion.h),
// each level's row-group kernels against the reference's: every chroma
// layout (4:1:1 too), depth and range, odd sizes, padded rows and interleaved chroma,
// codes counted through and at random (above the depth's largest too),
// working values over the whole 16-bit range, and random splits into row
// groups. Nothing may be written beyond the frame's pixels and samples.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/kernel_set.h"
#include "planar/planar_conversion.h"
#include "planar/planar_format.h"
#include "tests/checker/checker.h"

namespace zidizaz::checker {
namespace {

constexpr std::uint8_t kMarkerByte = 0xA5;

// A planar frame in a buffer of its own: rows `padding` samples longer than
// the plane, and Cb and Cr either in planes of their own or interleaved in
// one (as NV12 has them).
struct PlaneBuffer {
    PlaneBuffer(const PlanarFormat& format, std::int32_t padding, bool interleaved) {
        frame.format = format;
        const std::ptrdiff_t sample = format.bytesPerSample();
        const std::ptrdiff_t lumaStride = (format.width + padding) * sample;
        const std::ptrdiff_t chromaStride = (format.chromaWidth() * (interleaved ? 2 : 1) + padding) * sample;
        const std::size_t lumaBytes = static_cast<std::size_t>(lumaStride) * format.height;
        const std::size_t chromaBytes = static_cast<std::size_t>(chromaStride) * format.chromaHeight();
        bytes.assign(lumaBytes + 2 * chromaBytes, kMarkerByte);
        frame.planes[0] = PlaneView{bytes.data(), lumaStride, sample};
        if (format.hasChroma()) {
            std::uint8_t* chroma = bytes.data() + lumaBytes;
            if (interleaved) {
                frame.planes[1] = PlaneView{chroma, chromaStride, 2 * sample};
                frame.planes[2] = PlaneView{chroma + sample, chromaStride, 2 * sample};
            } else {
                frame.planes[1] = PlaneView{chroma, chromaStride, sample};
                frame.planes[2] = PlaneView{chroma + chromaBytes, chromaStride, sample};
            }
        }
    }

    // Every sample of the frame (the padding keeps its markers).
    template <class Code>
    void fill(Code&& code) {
        const PlanarFormat& format = frame.format;
        for (int plane = 0; plane < format.planeCount(); ++plane)
            for (std::int32_t y = 0; y < format.planeHeight(plane); ++y)
                for (std::int32_t x = 0; x < format.planeWidth(plane); ++x) {
                    std::uint8_t* at =
                        frame.planes[plane].data + y * frame.planes[plane].stride + x * frame.planes[plane].step;
                    const std::uint32_t value = code(plane, x, y);
                    at[0] = static_cast<std::uint8_t>(value);
                    if (format.bytesPerSample() == 2) at[1] = static_cast<std::uint8_t>(value >> 8);
                }
    }

    PlanarFrame frame;
    std::vector<std::uint8_t> bytes;
};

const char* layoutName(ChromaLayout layout) {
    switch (layout) {
        case ChromaLayout::k420:
            return "4:2:0";
        case ChromaLayout::k422:
            return "4:2:2";
        case ChromaLayout::k444:
            return "4:4:4";
        case ChromaLayout::kMono:
            return "mono";
        case ChromaLayout::k411:
            return "4:1:1";
    }
    return "?";
}

std::string describeFormat(const PlanarFormat& format, std::int32_t padding, bool interleaved, const char* content) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %ldx%ld %d-bit %s range, rows padded by %ld%s, %s", layoutName(format.chroma),
                  static_cast<long>(format.width), static_cast<long>(format.height), format.bitDepth,
                  format.range == ColourRange::kLimited ? "limited" : "full", static_cast<long>(padding),
                  interleaved ? ", chroma interleaved" : "", content);
    return text;
}

// [0, count) cut at random points.
std::vector<std::int32_t> randomCuts(std::mt19937& random, std::int32_t count) {
    std::vector<std::int32_t> points{0, count};
    for (int i = 0; i < 3; ++i) points.push_back(std::uniform_int_distribution<std::int32_t>(0, count)(random));
    std::sort(points.begin(), points.end());
    return points;
}

void checkFormat(const PlanarFormat& format, std::int32_t padding, bool interleaved, std::mt19937& random) {
    const std::int32_t pixelStride = format.width + 3;
    const std::size_t pixelCount = static_cast<std::size_t>(pixelStride) * format.height;
    const std::int32_t groups = rowGroupCount(format);
    const std::uint32_t codeMask = format.bytesPerSample() == 2 ? 0xFFFF : 0xFF;
    const YcPixel marker{12345, 30001, -30001};

    // Decoding: codes counted through (each plane starting elsewhere), then
    // at random over the sample's whole width.
    for (int trial = 0; trial < 2; ++trial) {
        PlaneBuffer source(format, padding, interleaved);
        if (trial == 0)
            source.fill([&](int plane, std::int32_t x, std::int32_t y) {
                return static_cast<std::uint32_t>(plane * 85 + y * format.planeWidth(plane) + x) & codeMask;
            });
        else
            source.fill(
                [&](int, std::int32_t, std::int32_t) { return static_cast<std::uint32_t>(random()) & codeMask; });
        std::vector<YcPixel> reference(pixelCount, marker);
        decodeRowGroups(source.frame, reference.data(), pixelStride, 0, groups);
        const std::string input =
            describeFormat(format, padding, interleaved, trial == 0 ? "counted codes" : "random codes");
        forEachFastLevel([&](const CheckedLevel& level) {
            std::vector<YcPixel> fast(pixelCount, marker);
            const std::vector<std::int32_t> cuts = randomCuts(random, groups);
            for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
                kernelSetFor(level.level).decodeRowGroups(source.frame, fast.data(), pixelStride, cuts[i], cuts[i + 1]);
            CHECK_SAME(Subject{"planar decoding", level.level, input}, "pixels", reference.data(), fast.data(),
                       pixelStride, format.height, pixelStride);
        });
    }

    // Encoding: working values over the whole 16-bit range, and near the
    // nominal ones, where the rounding of each code is decided.
    for (int trial = 0; trial < 2; ++trial) {
        std::vector<YcPixel> pixels(pixelCount, marker);
        std::uniform_int_distribution<int> any(-32768, 32767), nominal(-2100, 4200);
        for (std::int32_t y = 0; y < format.height; ++y)
            for (std::int32_t x = 0; x < format.width; ++x) {
                auto value = [&] { return static_cast<std::int16_t>(trial == 0 ? any(random) : nominal(random)); };
                pixels[static_cast<std::size_t>(y) * pixelStride + x] = YcPixel{value(), value(), value()};
            }
        PlaneBuffer reference(format, padding, interleaved);
        encodeRowGroups(pixels.data(), pixelStride, reference.frame, 0, groups);
        const std::string input =
            describeFormat(format, padding, interleaved, trial == 0 ? "any working values" : "nominal working values");
        forEachFastLevel([&](const CheckedLevel& level) {
            PlaneBuffer fast(format, padding, interleaved);
            const std::vector<std::int32_t> cuts = randomCuts(random, groups);
            for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
                kernelSetFor(level.level).encodeRowGroups(pixels.data(), pixelStride, fast.frame, cuts[i], cuts[i + 1]);
            CHECK_SAME(Subject{"planar encoding", level.level, input}, "bytes", reference.bytes.data(),
                       fast.bytes.data(), static_cast<std::int32_t>(reference.bytes.size()));
        });
    }
}

}  // namespace

void checkConversion() {
    std::mt19937 random = randomFor("conversion");
    const ChromaLayout layouts[] = {ChromaLayout::k420, ChromaLayout::k422, ChromaLayout::k411, ChromaLayout::k444,
                                    ChromaLayout::kMono};
    struct Size {
        std::int32_t width, height;
    };
    // One pixel, odd sizes, a width just past and at multiples of the
    // vector kernels' eight and sixteen pixels, widths that end in a 4:1:1
    // chroma sample over one, two and three pixels after whole vectors, and
    // a row of every 8-bit code.
    const Size sizes[] = {{1, 1}, {2, 2}, {7, 5}, {9, 3}, {16, 4}, {22, 3}, {33, 7}, {35, 2}, {256, 2}, {301, 9}};
    for (ChromaLayout layout : layouts)
        for (int depth : {8, 10, 16})
            for (ColourRange range : {ColourRange::kLimited, ColourRange::kFull})
                for (const Size& size : sizes) {
                    const PlanarFormat format{size.width, size.height, layout, depth, range};
                    checkFormat(format, 0, false, random);
                    // The layouts the vector kernels take, with padded rows
                    // and with chroma they leave to the reference.
                    if ((layout == ChromaLayout::k420 || layout == ChromaLayout::k411) && depth == 8) {
                        checkFormat(format, 5, false, random);
                        checkFormat(format, 0, true, random);
                    }
                }
}

}  // namespace zidizaz::checker
