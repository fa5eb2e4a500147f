// SPDX-License-Identifier: BSD-2-Clause
// One frame through filterFrame: which areas of the work frames and of the
// destination it writes, that it strings the passes together as the unit
// operations define them, that nothing carries over between frames, and that
// the sized work frames agree with the fixed ones and take frames beyond
// 1920 x 1088.

#include "engine/frame_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "low_band/dct.h"
#include "low_band/macroblock.h"
#include "low_band/quantizer.h"
#include "common/wrapping_arithmetic.h"
#include "deblock/output_selection.h"
#include "deblock/residual.h"
#include "deblock/smoother.h"
#include "engine/work_frames.h"
#include "tests/support/machine_levels.h"
#include "tests/support/test_frames.h"

namespace zidizaz {
namespace {

using test::GuardedFrame;
using test::kSentinel;
using test::OwnedWorkFrame;

// Fills stride x height pixels, so columns between width and stride get the value too. The factors
// are widened before the multiplication to keep the product out of 32-bit arithmetic.
void fillWork(const WorkFrame& frame, YcPixel value) {
    std::fill_n(frame.pixels, static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height), value);
}

// Has to run right before the filterFrame call under test: expectWorkFrames takes any pixel that
// is not the sentinel outside the frame's areas for a stray write.
void prefill(const WorkFrameContext& work) {
    fillWork(work.reconFrame, kSentinel);
    fillWork(work.residualFrame, kSentinel);
}

// The generator is local and seeded by the caller, so a frame's content does not depend on which
// tests ran before.
GuardedFrame naturalFrame(std::int32_t width, std::int32_t height, std::int32_t stride, std::uint32_t seed) {
    std::mt19937 rng(seed);
    GuardedFrame frame(width, height, stride, 1);
    frame.fill([&](int x, int y) { return test::naturalPixel(x, y, rng); });
    return frame;
}

// The three passes spelled out with the unit operations, into work frames of
// the test's own.
struct Composed {
    // The work frames are rounded up to whole macroblocks, 17 x 16 becoming 32 x 16, because
    // scatterMacroblock is given no frame size and writes full blocks even at the right and bottom
    // edges.
    Composed(const GuardedFrame& source, const Settings& settings)
        : recon(roundUpToMacroblocks(source.width()), roundUpToMacroblocks(source.height())),
          residual(recon.view.width, recon.view.height),
          destination(source.width(), source.height(), source.shape().stride, 1) {
        const FrameShape shape = source.shape();
        for (std::int32_t y = 0; y < shape.height; y += 16)
            for (std::int32_t x = 0; x < shape.width; x += 16) {
                Macroblock macroblock{};
                // The remaining width and height tell the gathering how much of the block lies in
                // the frame: in a frame 17 wide, the second macroblock has one column left.
                gatherMacroblock(&source.at(x, y), macroblock, shape.width - x, shape.height - y, shape.stride);
                for (int b = 0; b < kBlocksPerMacroblock; ++b) forwardDct(blockOf(macroblock, b));
                // Quantizing and dequantizing straight after is what loses detail; the
                // reconstruction differs from the source by this step and by the rounding of the
                // transforms.
                quantizeMacroblock(macroblock, 1);
                dequantizeMacroblock(macroblock, 1);
                for (int b = 0; b < kBlocksPerMacroblock; ++b) inverseDct(blockOf(macroblock, b));
                scatterMacroblock(macroblock, &recon.view.at(x, y), recon.view.stride);
            }
        // Both calls must wait until all macroblocks are scattered. The residual is taken against
        // the finished reconstruction, and the smoother reads reconstructed luma up to
        // kMaxRunLength pixels away, across macroblock borders.
        computeResidual(source.data(), shape, recon.view, residual.view);
        selectOutput(source.data(), destination.data(), shape, recon.view, residual.view, settings);
    }

    // Must stay declared before residual: members are initialised in this order, and residual
    // takes its size from recon.view.
    OwnedWorkFrame recon;
    OwnedWorkFrame residual;
    GuardedFrame destination;
};

// Checks the work frames after filterFrame: the reconstruction over the whole
// macroblocks that cover the frame, the residual over the frame, sentinels
// everywhere else.
void expectWorkFrames(const WorkFrameContext& work, const Composed& composed, const FrameShape& shape) {
    // A 45 x 38 frame is covered by 48 x 48 pixels of macroblocks, so the reconstruction is
    // expected to reach three columns and ten rows past the frame, the residual not.
    const std::int32_t coverWidth = roundUpToMacroblocks(shape.width);
    const std::int32_t coverHeight = roundUpToMacroblocks(shape.height);
    // Mismatches are counted and reported once per work frame; an expectation per pixel could
    // print millions of lines for the 1920 x 1088 frames.
    std::int64_t wrongRecon = 0, wrongResidual = 0;
    for (std::int32_t y = 0; y < work.reconFrame.height; ++y)
        for (std::int32_t x = 0; x < work.reconFrame.width; ++x) {
            const bool covered = x < coverWidth && y < coverHeight;
            const bool inFrame = x < shape.width && y < shape.height;
            // The composed frames are only as large as the cover, so they may be read only where
            // the condition holds; the conditional operator evaluates just the chosen side.
            wrongRecon += !(work.reconFrame.at(x, y) == (covered ? composed.recon.view.at(x, y) : kSentinel));
            wrongResidual += !(work.residualFrame.at(x, y) == (inFrame ? composed.residual.view.at(x, y) : kSentinel));
        }
    EXPECT_EQ(wrongRecon, 0) << "reconFrame of a " << shape.width << " x " << shape.height << " frame";
    EXPECT_EQ(wrongResidual, 0) << "residualFrame of a " << shape.width << " x " << shape.height << " frame";
}

TEST(FilterFrame, SmallFramesMatchThePassesAndWriteOnlyTheirAreas) {
    auto fixed = std::make_unique<FixedWorkFrames>();
    const WorkFrameContext work = fixed->context();
    struct Case {
        std::int32_t width, height, stride;
    };
    // Besides the defaults, modes 2 and 1 each switch off one half of the smoother's directions,
    // and the last entry asks for the high band in place of the filtered picture.
    const std::vector<Settings> settingsList{
        Settings{},
        Settings{.strength = 10, .threshold = 120, .mode = 2, .showHighBand = 0},
        Settings{.strength = 80, .threshold = 60, .mode = 1, .showHighBand = 0},
        Settings{.strength = 50, .threshold = 50, .mode = 0, .showHighBand = 1},
    };
    // The sizes sit around the macroblock edge: one pixel alone, one column or one row more than
    // 16, both sides uneven, and a frame narrower than a macroblock but five macroblock rows high.
    // Strides equal to the width and wider ones both occur.
    for (const Case& c : {Case{1, 1, 3}, Case{17, 16, 20}, Case{16, 17, 16}, Case{45, 38, 45}, Case{7, 70, 9}})
        for (const Settings& settings : settingsList) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", threshold " << settings.threshold
                                            << ", showHighBand " << settings.showHighBand);
            const GuardedFrame source = naturalFrame(c.width, c.height, c.stride, 100 + c.width);
            GuardedFrame destination(c.width, c.height, c.stride, 1);
            // The work frames are shared by all cases, so they are filled again each time.
            // Otherwise what the 45 x 38 frame left in columns 16 to 47 would count as stray
            // writes of the 7 x 70 frame.
            prefill(work);
            filterFrame(source.data(), destination.data(), source.shape(), settings, work);

            const Composed composed(source, settings);
            expectWorkFrames(work, composed, source.shape());
            EXPECT_TRUE(destination == composed.destination);
            EXPECT_EQ(destination.changedOutside(), 0);
            // A single pixel has no neighbours to run over, so smoothing adds the residual back to
            // its own reconstruction and gives the source, the same as copying would. Showing the
            // high band is the exception.
            if (c.width == 1 && settings.showHighBand == 0) {
                EXPECT_EQ(destination.at(0, 0), source.at(0, 0));
            }
        }
}

TEST(FilterFrame, ThresholdMinusOneGivesTheSourceBack) {
    auto fixed = std::make_unique<FixedWorkFrames>();
    std::mt19937 rng(8);
    GuardedFrame source(61, 35, 64, 1);
    // Arbitrary pixels instead of picture-like ones: the source has to come back exactly even
    // where the codec reconstructs it badly.
    source.fill([&](int, int) { return test::randomPixel(rng); });
    // Zero must act like -1 here, although strength 50 would let the smoother's runs grow.
    for (std::int32_t threshold : {-1, 0}) {
        // A new destination for each threshold, so the second round cannot pass on pixels the
        // first one wrote.
        GuardedFrame destination(61, 35, 64, 1);
        filterFrame(source.data(), destination.data(), source.shape(),
                    Settings{.strength = 50, .threshold = threshold, .mode = 0, .showHighBand = 0}, fixed->context());
        for (int y = 0; y < 35; ++y)
            for (int x = 0; x < 61; ++x) ASSERT_EQ(destination.at(x, y), source.at(x, y)) << x << ", " << y;
        EXPECT_EQ(destination.changedOutside(), 0);
    }
}

TEST(FilterFrame, EmptyFramesTouchNothing) {
    auto fixed = std::make_unique<FixedWorkFrames>();
    const WorkFrameContext work = fixed->context();
    // One fill is enough for all shapes, since none of them may write; the counts at the end cover
    // every call together.
    prefill(work);
    const GuardedFrame source = naturalFrame(8, 8, 8, 1);
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // Two negative sides have a positive product, so a test for emptiness on the area alone would
    // let kMin x kMin through. Each side has to be checked by itself.
    for (const FrameShape& shape : {FrameShape{0, 5, 8}, FrameShape{5, 0, 8}, FrameShape{0, 0, 8}, FrameShape{-1, 5, 8},
                                    FrameShape{5, -3, 8}, FrameShape{kMin, kMin, 8}, FrameShape{8, kMin, 8}}) {
        GuardedFrame destination(8, 8, 8, 1);
        filterFrame(source.data(), destination.data(), shape, Settings{}, work);
        EXPECT_EQ(destination.untouchedInside(), 64) << shape.width << " x " << shape.height;
        EXPECT_EQ(destination.changedOutside(), 0) << shape.width << " x " << shape.height;
    }
    // The counts walk the buffers as one block of kWorkWidth x kWorkHeight pixels, which relies on
    // the fixed frames having no gap between rows.
    const auto pixels = static_cast<std::size_t>(kWorkWidth) * kWorkHeight;
    EXPECT_EQ(std::count(work.reconFrame.pixels, work.reconFrame.pixels + pixels, kSentinel),
              static_cast<std::ptrdiff_t>(pixels));
    EXPECT_EQ(std::count(work.residualFrame.pixels, work.residualFrame.pixels + pixels, kSentinel),
              static_cast<std::ptrdiff_t>(pixels));
}

// A frame larger than the work frames once ran the fast codec kernel past
// their end; now it is left alone, at every level and in bands.
class FramesBeyondTheWorkFrames : public ::testing::TestWithParam<InstructionSet> {};

TEST_P(FramesBeyondTheWorkFrames, TouchNothing) {
    const InstructionSet level = GetParam();
    ZIDIZAZ_SKIP_LEVEL_THE_MACHINE_LACKS(level);
    // Room for exactly one macroblock. A frame of 17 x 16 is one column too wide and would need 32
    // x 16.
    SizedWorkFrames small(16, 16);
    const WorkFrameContext work = small.context();
    for (const FrameShape& shape : {FrameShape{64, 64, 64}, FrameShape{17, 16, 17}, FrameShape{16, 17, 16},
                                    FrameShape{std::numeric_limits<std::int32_t>::max(), 1, 64}}) {
        // Only the buffers are cut to 64 columns; the calls still get the full shape. The widest
        // shape cannot be allocated, and rounding its width up to a multiple of 16 would overflow
        // 32 bits, so the size check has to manage without that.
        const std::int32_t width = std::min(shape.width, std::int32_t{64});
        const GuardedFrame source = naturalFrame(width, shape.height, width, 3);
        GuardedFrame destination(width, shape.height, width);
        filterFrame(source.data(), destination.data(), shape, Settings{}, work, level);
        // The band functions are called directly, so each must turn the frame away by itself and
        // not lean on a check made in filterFrame.
        runCodecPassRows(source.data(), shape, work.reconFrame, 0, 4, level);
        runOutputRows(source.data(), destination.data(), shape, Settings{}, work, 0, shape.height, level);
        EXPECT_EQ(destination.untouchedInside(), std::int64_t{width} * shape.height)
            << shape.width << " x " << shape.height;
        // Takes no destination, so nothing is compared afterwards; it only has to return without
        // running past the work frames.
        runCodecPass(source.data(), shape, work.reconFrame);
    }
}

// Makes one test per instruction set, named after it, so a level the machine lacks is skipped
// without hiding the others.
INSTANTIATE_TEST_SUITE_P(Levels, FramesBeyondTheWorkFrames, ::testing::ValuesIn(kConcreteInstructionSets),
                         test::levelName<::testing::TestParamInfo<InstructionSet>>);

// What a frame leaves in the work frames must not reach the next one.
TEST(FilterFrame, SuccessiveFramesGiveWhatEachGivesAlone) {
    const GuardedFrame large = naturalFrame(77, 50, 80, 21);
    const GuardedFrame small = naturalFrame(33, 17, 40, 22);
    const Settings settings{.strength = 60, .threshold = 70, .mode = 0, .showHighBand = 0};
    // Gives the reference result: each call has work frames of its own that no other frame has
    // used.
    auto alone = [&](const GuardedFrame& source) {
        auto fresh = std::make_unique<FixedWorkFrames>();
        GuardedFrame destination(source.width(), source.height(), source.shape().stride, 1);
        filterFrame(source.data(), destination.data(), source.shape(), settings, fresh->context());
        return destination;
    };
    const GuardedFrame largeAlone = alone(large);
    const GuardedFrame smallAlone = alone(small);

    auto shared = std::make_unique<FixedWorkFrames>();
    // The order puts a small frame after a large one, a large one after a small one, and the same
    // frame twice in a row. The work frames are deliberately not refilled in between, so leftovers
    // are there to be picked up.
    for (const GuardedFrame* source : {&large, &small, &large, &small, &small}) {
        GuardedFrame destination(source->width(), source->height(), source->shape().stride, 1);
        filterFrame(source->data(), destination.data(), source->shape(), settings, shared->context());
        // The expected frame is chosen by the address of the source, so the list must point at
        // these two objects and not at copies.
        EXPECT_TRUE(destination == (source == &large ? largeAlone : smallAlone)) << source->width() << " wide";
    }
}

TEST(WorkFrames, FitsWholeMacroblocksWithinTheirSize) {
    auto fixed = std::make_unique<FixedWorkFrames>();
    struct Case {
        FrameShape shape;
        bool fits;
    };
    // What counts is the size rounded up to 16: 1905 x 1073 becomes exactly 1920 x 1088 and fits,
    // while 1921 becomes 1936. The stride describes the caller's buffer, so 2000 does no harm.
    for (const Case& c : {Case{{1920, 1088, 1920}, true}, Case{{1, 1, 1}, true}, Case{{1905, 1073, 2000}, true},
                          Case{{1921, 1, 1921}, false}, Case{{1, 1089, 1}, false}})
        EXPECT_EQ(fixed->context().fits(c.shape), c.fits) << c.shape.width << " x " << c.shape.height;

    // The reserved size is rounded up as well: 100 x 70 makes room for 112 x 80, so a frame of
    // that size still fits, but column 113 or row 81 starts a new macroblock.
    SizedWorkFrames sized(100, 70);
    for (const Case& c : {Case{{100, 70, 100}, true}, Case{{112, 80, 120}, true}, Case{{113, 70, 113}, false},
                          Case{{100, 81, 100}, false}})
        EXPECT_EQ(sized.context().fits(c.shape), c.fits) << c.shape.width << " x " << c.shape.height;
    // Both sides are multiples of 16 already, so rounding leaves no spare room and 3841 must be
    // refused below.
    sized.reserve(3840, 2160);
    EXPECT_TRUE(sized.context().fits(FrameShape{3840, 2160, 3840}));
    sized.reserve(16, 16);  // never shrinks
    EXPECT_TRUE(sized.context().fits(FrameShape{3840, 2160, 3840}));
    EXPECT_FALSE(sized.context().fits(FrameShape{3841, 2160, 3841}));
}

TEST(WorkFrames, SizedAndFixedGiveTheSameOutput) {
    auto fixed = std::make_unique<FixedWorkFrames>();
    const Settings settings{.strength = 40, .threshold = 80, .mode = 0, .showHighBand = 0};
    for (auto [width, height, stride] : {std::array{100, 70, 103}, std::array{257, 129, 257}, std::array{16, 16, 16}}) {
        const GuardedFrame source = naturalFrame(width, height, stride, 31);
        GuardedFrame viaFixed(width, height, stride, 1), viaSized(width, height, stride, 1);
        // Sized anew for each frame, 257 x 129 needing 272 x 144, while the fixed frames stay at
        // 1920 x 1088. Code that took one work frame size for granted would show up as a
        // difference.
        SizedWorkFrames sized(width, height);
        filterFrame(source.data(), viaFixed.data(), source.shape(), settings, fixed->context());
        filterFrame(source.data(), viaSized.data(), source.shape(), settings, sized.context());
        EXPECT_TRUE(viaFixed == viaSized) << width << " x " << height;
        // Keeps the comparison from passing emptily: if both calls refused the frame, the two
        // destinations would agree in nothing but sentinels.
        EXPECT_EQ(viaSized.untouchedInside(), 0);
    }
}

// The largest frame of the fixed work frames and a 3840 x 2160 frame on sized
// ones, over the same source: the 1920 x 1088 frame is its top-left corner
// (same buffer, same stride). Macroblocks line up, so the two agree wherever
// the smoother cannot reach the corner frame's border.
TEST(FilterFrame, FullSizeAndBeyondOnTheSameSource) {
    constexpr std::int32_t kWide = 3840, kHigh = 2160, kStride = 3845;
    const GuardedFrame source = naturalFrame(kWide, kHigh, kStride, 4);
    const Settings settings{};

    auto fixed = std::make_unique<FixedWorkFrames>();
    const WorkFrameContext work = fixed->context();
    prefill(work);
    GuardedFrame corner(kWorkWidth, kWorkHeight, kStride, 1);
    // Carries the stride of the large source, so the same pointer steps from row to row correctly
    // though the corner is only half as wide.
    const FrameShape cornerShape{kWorkWidth, kWorkHeight, kStride};
    filterFrame(source.data(), corner.data(), cornerShape, settings, work);
    const auto workPixels = static_cast<std::size_t>(kWorkWidth) * kWorkHeight;
    // Both sides are whole macroblocks, so the reconstruction covers the work frame completely and
    // no sentinel may remain.
    EXPECT_EQ(std::count(work.reconFrame.pixels, work.reconFrame.pixels + workPixels, kSentinel), 0);
    EXPECT_EQ(corner.untouchedInside(), 0);
    EXPECT_EQ(corner.changedOutside(), 0);
    // The residual is the source minus the reconstruction everywhere.
    std::int64_t wrongResidual = 0;
    for (std::int32_t y = 0; y < kWorkHeight; ++y)
        for (std::int32_t x = 0; x < kWorkWidth; ++x) {
            const YcPixel& s = source.at(x, y);
            const YcPixel& r = work.reconFrame.at(x, y);
            // The differences are formed in int and only then cut to 16 bits, so they wrap: 30000
            // minus -10000 is 40000, kept as -25536.
            wrongResidual += !(work.residualFrame.at(x, y) ==
                               YcPixel{lowSixteenBits(s.y - r.y), lowSixteenBits(s.cb - r.cb), lowSixteenBits(s.cr - r.cr)});
        }
    EXPECT_EQ(wrongResidual, 0);

    SizedWorkFrames sized(kWide, kHigh);
    GuardedFrame large(kWide, kHigh, kStride, 1);
    filterFrame(source.data(), large.data(), source.shape(), settings, sized.context());
    EXPECT_EQ(large.untouchedInside(), 0);
    EXPECT_EQ(large.changedOutside(), 0);
    std::int64_t differ = 0;
    // Runs reach at most seven pixels, so the last column compared, 1912, reads no further than
    // 1919, the corner's last one. Beyond that the large frame's runs could go on where the
    // corner's stop. The top and left edges are shared by both frames and need no margin.
    for (std::int32_t y = 0; y < kWorkHeight - kMaxRunLength; ++y)
        for (std::int32_t x = 0; x < kWorkWidth - kMaxRunLength; ++x) differ += !(large.at(x, y) == corner.at(x, y));
    EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace zidizaz
