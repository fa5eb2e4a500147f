// SPDX-License-Identifier: BSD-2-Clause
#include "engine/band_pipeline.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "common/cpu_features.h"
#include "engine/frame_driver.h"
#include "engine/planar_conversion.h"
#include "engine/work_frames.h"

namespace zidizaz {
namespace {

constexpr std::uint8_t kPadding = 0xA5;

// The planes of a frame with `padding` bytes after every row, all padding
// bytes kPadding.
struct PaddedPlanes {
    PaddedPlanes(const PlanarFormat& format, std::int32_t padding) {
        frame.format = format;
        std::size_t total = 0;
        std::size_t offsets[3] = {};
        for (int p = 0; p < format.planeCount(); ++p) {
            strides[p] = static_cast<std::ptrdiff_t>(format.planeWidth(p)) * format.bytesPerSample() + padding;
            offsets[p] = total;
            total += static_cast<std::size_t>(strides[p]) * format.planeHeight(p);
        }
        bytes.assign(total, kPadding);
        for (int p = 0; p < format.planeCount(); ++p)
            frame.planes[p] = PlaneView{bytes.data() + offsets[p], strides[p], format.bytesPerSample()};
    }

    // Blocky, photo-like codes within the depth, so that both the smoothed
    // and the copied pixels occur.
    void fillBlocky(unsigned seed) {
        std::mt19937 random(seed);
        const PlanarFormat& f = frame.format;
        const std::int32_t maxCode = (1 << f.bitDepth) - 1;
        for (int p = 0; p < f.planeCount(); ++p)
            for (std::int32_t y = 0; y < f.planeHeight(p); ++y)
                for (std::int32_t x = 0; x < f.planeWidth(p); ++x) {
                    const int block = ((x / 8) * 37 + (y / 8) * 91 + p * 50) % 60;
                    const int value8 = std::clamp(60 + x / 3 + y / 5 + block + static_cast<int>(random() % 5), 0, 255);
                    write(p, x, y, std::min(maxCode, value8 << (f.bitDepth - 8)));
                }
    }

    void write(int plane, std::int32_t x, std::int32_t y, std::int32_t code) {
        std::uint8_t* at = frame.planes[plane].data + y * strides[plane] + x * frame.format.bytesPerSample();
        if (frame.format.bytesPerSample() == 1) {
            *at = static_cast<std::uint8_t>(code);
        } else {
            const std::uint16_t word = static_cast<std::uint16_t>(code);
            std::memcpy(at, &word, 2);
        }
    }

    PlanarFrame frame;
    std::ptrdiff_t strides[3] = {};
    std::vector<std::uint8_t> bytes;
};

// The whole-frame journey the bands must match: decode, filterFrame, encode.
std::vector<std::uint8_t> filteredWhole(const PaddedPlanes& source, const Settings& settings, InstructionSet level) {
    const PlanarFormat& format = source.frame.format;
    std::vector<YcPixel> pixels(static_cast<std::size_t>(format.width) * format.height);
    std::vector<YcPixel> filtered(pixels.size());
    decodeRowGroups(source.frame, pixels.data(), format.width, 0, rowGroupCount(format));
    SizedWorkFrames work(format.width, format.height);
    filterFrame(pixels.data(), filtered.data(), FrameShape{format.width, format.height, format.width}, settings,
                work.context(), level);
    PaddedPlanes destination(format, 3);
    encodeRowGroups(filtered.data(), format.width, destination.frame, 0, rowGroupCount(format));
    return destination.bytes;
}

struct Case {
    PlanarFormat format;
    Settings settings;
};

// Any number of threads, more threads than bands included, gives the bits
// of the whole-frame journey, and leaves every byte beside the planes' rows
// alone; frames of different sizes follow each other through one pipeline.
TEST(BandPipeline, MatchesWholeFramesForAnyThreadCount) {
    auto format = [](std::int32_t width, std::int32_t height, ChromaLayout chroma, int depth, ColourRange range) {
        PlanarFormat f;
        f.width = width;
        f.height = height;
        f.chroma = chroma;
        f.bitDepth = depth;
        f.range = range;
        return f;
    };
    const Case cases[] = {
        {format(1, 1, ChromaLayout::k420, 8, ColourRange::kLimited), {}},
        {format(200, 151, ChromaLayout::k420, 8, ColourRange::kLimited), {}},
        {format(200, 151, ChromaLayout::k420, 8, ColourRange::kLimited), {120, 200, 1, 0}},
        {format(200, 151, ChromaLayout::k420, 8, ColourRange::kLimited), {50, 50, 0, 1}},
        {format(200, 151, ChromaLayout::k420, 8, ColourRange::kLimited), {-1, 80, 0, 0}},
        {format(33, 17, ChromaLayout::k422, 10, ColourRange::kFull), {}},
        {format(64, 48, ChromaLayout::k444, 8, ColourRange::kFull), {}},
        {format(37, 40, ChromaLayout::kMono, 12, ColourRange::kLimited), {}},
        {format(640, 360, ChromaLayout::k420, 8, ColourRange::kLimited), {}},
    };
    for (InstructionSet level : {InstructionSet::Reference, InstructionSet::Best}) {
        for (int threads : {1, 2, 3, 7, 16}) {
            ThreadPool pool(threads);
            BandPipeline pipeline;
            // Reserved taller than any frame here: bands of 64 rows on one
            // thread, 32 on two, 16 on more.
            pipeline.reserve(640, 720, threads);
            for (const Case& c : cases) {
                PaddedPlanes source(c.format, 5);
                source.fillBlocky(static_cast<unsigned>(c.format.width + c.format.height));
                const std::vector<std::uint8_t> sourceBytes = source.bytes;
                PaddedPlanes destination(c.format, 3);
                pipeline.filter(pool, source.frame, destination.frame, c.settings, resolveInstructionSet(level));
                ASSERT_EQ(destination.bytes, filteredWhole(source, c.settings, resolveInstructionSet(level)))
                    << c.format.width << "x" << c.format.height << " chroma " << static_cast<int>(c.format.chroma)
                    << " on " << threads << " threads at " << instructionSetName(resolveInstructionSet(level));
                ASSERT_EQ(source.bytes, sourceBytes) << "the source was written";
            }
        }
    }
}

// Reserved for a frame of a band or three, the ring has no more slots than
// bands, so no slot is ever taken over, on any number of threads.
TEST(BandPipeline, FramesOfFewBandsNeedNoSlotTwice) {
    for (const std::int32_t height : {16, 17, 40}) {
        PlanarFormat format;
        format.width = 40;
        format.height = height;
        for (int threads : {1, 2, 3, 16}) {
            ThreadPool pool(threads);
            BandPipeline pipeline;
            pipeline.reserve(format.width, format.height, threads);
            PaddedPlanes source(format, 0);
            source.fillBlocky(7);
            PaddedPlanes destination(format, 3);
            for (int frame = 0; frame < 2; ++frame) {
                pipeline.filter(pool, source.frame, destination.frame, Settings{}, InstructionSet::Reference);
                ASSERT_EQ(destination.bytes, filteredWhole(source, Settings{}, InstructionSet::Reference))
                    << "height " << height << " on " << threads << " threads, frame " << frame;
            }
        }
    }
}

}  // namespace
}  // namespace zidizaz
