// SPDX-License-Identifier: BSD-2-Clause
#include "threads/band_pipeline.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/frame_driver.h"
#include "planar/planar_conversion.h"
#include "engine/work_frames.h"
#include "tests/support/machine_levels.h"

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

    // The depth's extremes side by side in blocks and stripes: the widest
    // spread of working values a format gives.
    void fillExtremes(unsigned seed) {
        std::mt19937 random(seed);
        const PlanarFormat& f = frame.format;
        const std::int32_t maxCode = (1 << f.bitDepth) - 1;
        for (int p = 0; p < f.planeCount(); ++p)
            for (std::int32_t y = 0; y < f.planeHeight(p); ++y)
                for (std::int32_t x = 0; x < f.planeWidth(p); ++x) {
                    const bool high = ((x / 3 + y / 5 + p) % 2 == 0) != (random() % 9 == 0);
                    write(p, x, y, high ? maxCode : 0);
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

// Filters one case and compares it with the whole-frame journey at the
// pipeline's level; the source is only read.
void expectWholeFrameBits(ThreadPool& pool, BandPipeline& pipeline, InstructionSet level, const Case& c,
                          const PaddedPlanes& source) {
    const std::vector<std::uint8_t> sourceBytes = source.bytes;
    PaddedPlanes destination(c.format, 3);
    pipeline.filter(pool, source.frame, destination.frame, c.settings);
    ASSERT_EQ(destination.bytes, filteredWhole(source, c.settings, InstructionSet::Reference))
        << c.format.width << "x" << c.format.height << " chroma " << static_cast<int>(c.format.chroma) << ", "
        << c.format.bitDepth << " bits, strength " << c.settings.strength << ", on " << pool.threadCount()
        << " threads at " << instructionSetName(level);
    ASSERT_EQ(source.bytes, sourceBytes) << "the source was written";
}

PlanarFormat formatOf(std::int32_t width, std::int32_t height, ChromaLayout chroma, int depth, ColourRange range) {
    PlanarFormat f;
    f.width = width;
    f.height = height;
    f.chroma = chroma;
    f.bitDepth = depth;
    f.range = range;
    return f;
}

// The tests of the pipeline at a level run once a level, so that a level
// the machine lacks is counted as skipped.
class BandPipelineAtLevel : public ::testing::TestWithParam<InstructionSet> {};

// Any number of threads, more threads than bands included, at every level
// the machine has, gives the bits of the reference's whole-frame journey and
// leaves every byte beside the planes' rows alone; frames of different sizes
// and formats follow each other through one pipeline. Widths of several of
// the fast levels' band tiles, part tiles and extremes of every depth
// (under 16-bit and 32-bit run tests) included.
TEST_P(BandPipelineAtLevel, MatchesWholeFramesForAnyThreadCountAndLevel) {
    const InstructionSet level = GetParam();
    ZIDIZAZ_SKIP_LEVEL_THE_MACHINE_LACKS(level);
    const Case cases[] = {
        {formatOf(1, 1, ChromaLayout::k420, 8, ColourRange::kLimited), {}},
        {formatOf(200, 151, ChromaLayout::k420, 8, ColourRange::kLimited), {}},
        {formatOf(200, 151, ChromaLayout::k420, 8, ColourRange::kLimited), {120, 200, 1, 0}},
        {formatOf(200, 151, ChromaLayout::k420, 8, ColourRange::kLimited), {50, 50, 0, 1}},
        {formatOf(200, 151, ChromaLayout::k420, 8, ColourRange::kLimited), {-1, 80, 0, 0}},
        {formatOf(33, 17, ChromaLayout::k422, 10, ColourRange::kFull), {}},
        {formatOf(64, 48, ChromaLayout::k444, 8, ColourRange::kFull), {}},
        {formatOf(37, 40, ChromaLayout::kMono, 12, ColourRange::kLimited), {}},
        {formatOf(640, 360, ChromaLayout::k420, 8, ColourRange::kLimited), {}},
        {formatOf(300, 70, ChromaLayout::k420, 8, ColourRange::kLimited), {80, 120, 0, 0}},
        {formatOf(257, 41, ChromaLayout::k420, 8, ColourRange::kFull), {50, 50, 0, 1}},
        {formatOf(129, 33, ChromaLayout::k422, 16, ColourRange::kLimited), {200, 200, 2, 0}},
        {formatOf(384, 20, ChromaLayout::k444, 12, ColourRange::kFull), {-1, 300, 3, 0}},
        {formatOf(130, 9, ChromaLayout::k420, 10, ColourRange::kLimited), {50, 0, 0, 0}},
        // 4:1:1, whose 8-bit frames the fast levels convert themselves: widths
        // that end in a chroma sample over three and over two pixels.
        {formatOf(203, 61, ChromaLayout::k411, 8, ColourRange::kLimited), {}},
        {formatOf(258, 40, ChromaLayout::k411, 8, ColourRange::kFull), {50, 50, 0, 1}},
        {formatOf(39, 17, ChromaLayout::k411, 10, ColourRange::kLimited), {120, 200, 1, 0}},
    };
    for (int threads : {1, 2, 3, 7, 16}) {
        ThreadPool pool(threads);
        BandPipeline pipeline;
        // Reserved taller than any frame here: bands of 64 rows on one
        // thread, 32 on two, 16 on more.
        pipeline.reserve(640, 720, threads, level);
        for (const Case& c : cases) {
            PaddedPlanes source(c.format, 5);
            source.fillBlocky(static_cast<unsigned>(c.format.width + c.format.height));
            expectWholeFrameBits(pool, pipeline, level, c, source);
        }
        // The extremes of 8 and 12 bits at strengths where the 16-bit run
        // test still holds for them (7 x 4769 + 14 s <= 65520 up to 2295 at
        // 8 bits, 7 x 4787 + 14 s up to 2286 at 12)
        // and where only the 32-bit one does.
        for (const std::int32_t strength : {2000, 2286, 2287, 2295, 2296, 5000, 70000}) {
            for (const int depth : {8, 12}) {
                const Case c{formatOf(261, 50, ChromaLayout::k420, depth, ColourRange::kLimited),
                             {strength, 40000, 0, 0}};
                PaddedPlanes source(c.format, 5);
                source.fillExtremes(static_cast<unsigned>(strength + depth));
                expectWholeFrameBits(pool, pipeline, level, c, source);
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
            pipeline.reserve(format.width, format.height, threads, InstructionSet::Reference);
            PaddedPlanes source(format, 0);
            source.fillBlocky(7);
            PaddedPlanes destination(format, 3);
            for (int frame = 0; frame < 2; ++frame) {
                pipeline.filter(pool, source.frame, destination.frame, Settings{});
                ASSERT_EQ(destination.bytes, filteredWhole(source, Settings{}, InstructionSet::Reference))
                    << "height " << height << " on " << threads << " threads, frame " << frame;
            }
        }
    }
}

// Frames handed over together (the next one's bands start while the last
// ones of the one before finish) give the bits of one call a frame, at every
// level and thread count, with few bands and so few slots (one and two
// included) and with many; calls of different lengths and frame sizes follow
// each other through one pipeline.
TEST_P(BandPipelineAtLevel, FramesHandedOverTogetherGiveTheBitsOfOneAtATime) {
    const InstructionSet level = GetParam();
    ZIDIZAZ_SKIP_LEVEL_THE_MACHINE_LACKS(level);
    const PlanarFormat formats[] = {formatOf(40, 16, ChromaLayout::k420, 8, ColourRange::kLimited),
                                    formatOf(40, 40, ChromaLayout::k420, 8, ColourRange::kLimited),
                                    formatOf(261, 150, ChromaLayout::k420, 8, ColourRange::kLimited),
                                    formatOf(70, 90, ChromaLayout::k444, 10, ColourRange::kFull)};
    const Settings settings[] = {Settings{}, Settings{120, 200, 2, 0}, Settings{50, 50, 0, 1}};
    for (int threads : {1, 2, 3, 7, 16}) {
        ThreadPool pool(threads);
        BandPipeline pipeline;
        pipeline.reserve(261, 150, threads, level);
        // Pipelines reserved for a frame of one to three bands: as many slots.
        for (const std::int32_t height : {16, 17, 40}) {
            BandPipeline few;
            const PlanarFormat format = formatOf(40, height, ChromaLayout::k420, 8, ColourRange::kLimited);
            few.reserve(format.width, format.height, threads, level);
            std::vector<PaddedPlanes> sources, destinations;
            std::vector<PlanarFrame> in, out;
            for (int i = 0; i < 4; ++i) {
                sources.emplace_back(format, 0);
                sources.back().fillBlocky(static_cast<unsigned>(height + i));
                destinations.emplace_back(format, 3);
            }
            for (int i = 0; i < 4; ++i) {
                in.push_back(sources[static_cast<std::size_t>(i)].frame);
                out.push_back(destinations[static_cast<std::size_t>(i)].frame);
            }
            few.filter(pool, in.data(), out.data(), 4, Settings{});
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(destinations[static_cast<std::size_t>(i)].bytes,
                          filteredWhole(sources[static_cast<std::size_t>(i)], Settings{}, InstructionSet::Reference))
                    << "height " << height << ", frame " << i << " on " << threads << " threads at "
                    << instructionSetName(level);
        }
        for (const PlanarFormat& format : formats) {
            for (const Settings& s : settings) {
                for (const std::int32_t count : {2, 5}) {
                    std::vector<PaddedPlanes> sources, destinations;
                    std::vector<std::vector<std::uint8_t>> expected;
                    for (std::int32_t i = 0; i < count; ++i) {
                        sources.emplace_back(format, 5);
                        sources.back().fillBlocky(static_cast<unsigned>(format.width * 7 + i));
                        destinations.emplace_back(format, 3);
                        expected.push_back(filteredWhole(sources.back(), s, InstructionSet::Reference));
                    }
                    std::vector<PlanarFrame> in, out;
                    for (std::int32_t i = 0; i < count; ++i) {
                        in.push_back(sources[static_cast<std::size_t>(i)].frame);
                        out.push_back(destinations[static_cast<std::size_t>(i)].frame);
                    }
                    pipeline.filter(pool, in.data(), out.data(), count, s);
                    for (std::int32_t i = 0; i < count; ++i)
                        ASSERT_EQ(destinations[static_cast<std::size_t>(i)].bytes, expected[static_cast<std::size_t>(i)])
                            << format.width << "x" << format.height << ", frame " << i << " of " << count << " on "
                            << threads << " threads at " << instructionSetName(level);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BandPipelineAtLevel, ::testing::ValuesIn(kConcreteInstructionSets),
                         test::levelName<::testing::TestParamInfo<InstructionSet>>);

}  // namespace
}  // namespace zidizaz
