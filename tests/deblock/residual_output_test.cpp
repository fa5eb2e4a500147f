// SPDX-License-Identifier: BSD-2-Clause
// The residual pass and the per-pixel choice of output. The frames are small
// and have a stride wider than the width plus extra rows below, all holding a
// sentinel, so a write outside the width x height area shows up.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "common/wrapping_arithmetic.h"
#include "deblock/output_selection.h"
#include "deblock/residual.h"
#include "deblock/smoother.h"
#include "tests/support/test_frames.h"

namespace zidizaz {
namespace {

using test::GuardedFrame;
using test::kSentinel;
using test::OwnedWorkFrame;

// 13 x 7 sits well inside the 32 x 16 work frames used below, so those have spare pixels to the
// right and beneath in which a stray write can be found.
constexpr std::int32_t kWidth = 13, kHeight = 7, kStride = 17, kExtraRows = 2;

GuardedFrame frame() { return GuardedFrame(kWidth, kHeight, kStride, kExtraRows); }

std::int16_t low16(std::int32_t value) { return lowSixteenBits(value); }

TEST(ComputeResidual, SourceMinusReconstructionWrappedTo16Bits) {
    std::mt19937 rng(3);
    GuardedFrame source = frame();
    source.fill([&](int, int) { return test::randomPixel(rng); });
    OwnedWorkFrame recon(32, 16, YcPixel{0, 0, 0});
    // The whole work frame is randomised, not just 13 x 7, so reconstruction values exist beyond
    // the frame as well and a pass that ran too far would leave visible differences.
    for (auto& p : recon.storage) p = test::randomPixel(rng);
    // The worked case: 30000 - (-4096) wraps to -31440; -30000 - 4000 to 31536.
    source.at(0, 0) = YcPixel{30000, -30000, 0};
    recon.view.at(0, 0) = YcPixel{-4096, 4000, 0};
    const GuardedFrame sourceBefore = source;
    const std::vector<YcPixel> reconBefore = recon.storage;
    // Without a fill value the work frame has to start out as the sentinel, because the loop below
    // expects that value wherever the pass must not write.
    OwnedWorkFrame residual(32, 16);

    computeResidual(source.data(), source.shape(), recon.view, residual.view);

    // Walks the full 32 x 16 work frame: 91 pixels must hold a difference and the other 421 must
    // still hold the sentinel.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            YcPixel expected = kSentinel;
            if (x < kWidth && y < kHeight) {
                const YcPixel& s = source.at(x, y);
                const YcPixel& r = recon.view.at(x, y);
                // The 16-bit operands are promoted before the subtraction, so the exact
                // difference, at most 65535 in magnitude, exists before low16 wraps it.
                expected = YcPixel{low16(s.y - r.y), low16(s.cb - r.cb), low16(s.cr - r.cr)};
            }
            ASSERT_EQ(residual.view.at(x, y), expected) << "residual (" << x << ", " << y << ")";
        }
    // The loop's expected values go through lowSixteenBits themselves; these literals pin the
    // wrapped results independently of that helper.
    EXPECT_EQ(residual.view.at(0, 0).y, -31440);
    EXPECT_EQ(residual.view.at(0, 0).cb, 31536);
    EXPECT_TRUE(source == sourceBefore);
    EXPECT_EQ(recon.storage, reconBefore);
}

TEST(ComputeResidual, EmptyFrameWritesNothing) {
    GuardedFrame source = frame();
    OwnedWorkFrame recon(32, 16, YcPixel{1, 2, 3});
    // Each shape has just one bad dimension, zero or negative, next to a valid 5, so width and
    // height each have to stop the pass on their own.
    for (const FrameShape& shape : {FrameShape{0, 5, kStride}, FrameShape{5, 0, kStride}, FrameShape{-3, 5, kStride},
                                    FrameShape{5, -1, kStride}}) {
        OwnedWorkFrame residual(32, 16);
        computeResidual(source.data(), shape, recon.view, residual.view);
        EXPECT_EQ(residual.storage, OwnedWorkFrame(32, 16).storage) << shape.width << " x " << shape.height;
    }
}

// Source and destination are built alike because run passes the source's shape for both. The work
// frames start at zero, so a test fills in only what it needs.
struct Fixture {
    GuardedFrame source = frame();
    GuardedFrame destination = frame();
    OwnedWorkFrame recon{32, 16, YcPixel{0, 0, 0}};
    OwnedWorkFrame residual{32, 16, YcPixel{0, 0, 0}};

    // Does not derive the residual: a test must store it, or call computeResidual, before calling
    // this.
    void run(const Settings& settings) {
        selectOutput(source.data(), destination.data(), source.shape(), recon.view, residual.view, settings);
    }
};

TEST(SelectOutput, HighBandViewAmplifiesTheResidualTenfold) {
    struct Case {
        YcPixel residual;
        YcPixel shown;
    };
    // Luma is 10 r + 2048 and chroma 10 r, both wrapped to 16 bits. Luma 3072 gives 32768, which
    // wraps to -32768; -3482 gives -32772, which wraps to 32764. Ten times -32768 is a multiple of
    // 65536, so only the 2048 is left.
    const std::vector<Case> cases{
        {{0, 0, 0}, {2048, 0, 0}},
        {{3072, 3277, -3277}, {-32768, -32766, 32766}},
        {{-3482, 1, -1}, {32764, 10, -10}},
        {{-204, 100, -100}, {8, 1000, -1000}},
        {{-32768, 32767, -32768}, {2048, -10, 0}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.source.fill([](int, int) { return YcPixel{1000, 5, 6}; });
        for (auto& p : f.residual.storage) p = c.residual;
        // A threshold that would smooth every pixel: the view ignores it.
        f.run(Settings{.strength = 50, .threshold = 200, .mode = 0, .showHighBand = 1});
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(f.destination.at(x, y), c.shown)
                    << "residual " << c.residual.y << ", " << c.residual.cb << ", " << c.residual.cr;
        EXPECT_EQ(f.destination.changedOutside(), 0);
    }
}

// Flat source (1000, 11, -22), zero reconstruction luma, strength -1: a
// smoothed pixel comes out as (rY, 11, -22), a copied one as the source.
TEST(SelectOutput, ThresholdAndViewDecideBetweenSmoothingAndCopy) {
    struct Case {
        std::int32_t showHighBand;
        std::int32_t threshold;
        std::int16_t lumaResidual;
        bool smoothed;
    };
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The comparison is strict: with threshold 50, residuals of 49 and -49 are smoothed, 50 and
    // -50 copied, and a threshold of 0 or less smooths nothing. The magnitude of -32768 must be
    // taken in more than 16 bits: 32768 is not below 200 but is below kMax. Only showHighBand 1
    // selects the view; 2 and -1 behave like 0.
    const std::vector<Case> cases{
        {0, 50, 49, true},          {0, 50, 50, false},       {0, 50, -49, true},     {0, 50, -50, false},
        {0, 1, 0, true},            {0, 1, 1, false},         {0, 1, -1, false},      {0, 0, 0, false},
        {0, -1, 0, false},          {2, 50, 10, true},        {2, 50, 60, false},     {-1, 50, 10, true},
        {0, 200, -32768, false},    {0, 200, 32767, false},   {0, 200, 199, true},    {0, kMax, -32768, true},
        {0, std::numeric_limits<std::int32_t>::min(), 0, false},
    };
    const YcPixel flat{1000, 11, -22};
    for (const Case& c : cases) {
        Fixture f;
        f.source.fill([&](int, int) { return flat; });
        // This residual deliberately does not equal source minus reconstruction. If it did,
        // smoothing with strength -1 would return the source pixel and the two branches would look
        // the same. The chroma residuals 333 and -333 must not reach the output.
        for (auto& p : f.residual.storage) p = YcPixel{c.lumaResidual, 333, -333};
        f.run(Settings{.strength = -1, .threshold = c.threshold, .mode = 0, .showHighBand = c.showHighBand});
        const YcPixel expected = c.smoothed ? YcPixel{c.lumaResidual, 11, -22} : flat;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(f.destination.at(x, y), expected)
                    << "showHighBand " << c.showHighBand << ", threshold " << c.threshold << ", rY " << c.lumaResidual
                    << " at (" << x << ", " << y << ")";
        EXPECT_EQ(f.destination.changedOutside(), 0);
    }
}

// Real residuals: every pixel is either the source or what the smoother gives
// for it with the settings' strength and mode; nothing else is written.
TEST(SelectOutput, SmoothsBelowTheThresholdAndCopiesTheRest) {
    // Declared outside the loop, so each setting gets different content while the fixed seed keeps
    // runs repeatable.
    std::mt19937 rng(17);
    for (const Settings& settings : {Settings{.strength = 20, .threshold = 50, .mode = 0, .showHighBand = 0},
                                     Settings{.strength = 200, .threshold = 90, .mode = 1, .showHighBand = 0},
                                     Settings{.strength = 5, .threshold = 30, .mode = 2, .showHighBand = 0},
                                     Settings{.strength = 50, .threshold = -1, .mode = 0, .showHighBand = 0},
                                     Settings{.strength = 50, .threshold = 0, .mode = 0, .showHighBand = 0}}) {
        Fixture f;
        f.source.fill([&](int x, int y) { return test::naturalPixel(x, y, rng); });
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const YcPixel& s = f.source.at(x, y);
                // The luma offset bounds the residual to 80 in magnitude, even if the cast wraps,
                // so threshold 90 smooths every pixel while 50 and 30 can split the frame. The
                // shifted Cb would expose output chroma taken from the reconstruction instead of
                // the source.
                f.recon.view.at(x, y) = YcPixel{static_cast<std::int16_t>(s.y + test::randomIn(rng, -80, 80)),
                                                static_cast<std::int16_t>(s.cb + 3), static_cast<std::int16_t>(s.cr)};
            }
        computeResidual(f.source.data(), f.source.shape(), f.recon.view, f.residual.view);
        const GuardedFrame sourceBefore = f.source;
        f.run(settings);

        GuardedFrame smoothed = frame();
        int smoothedCount = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::int16_t rY = f.residual.view.at(x, y).y;
                if (std::abs(static_cast<std::int32_t>(rY)) < settings.threshold) {
                    // The expected pixel comes from smoothPixel itself, so this checks the choice
                    // of branch and the arguments passed on, not the smoothing arithmetic.
                    smoothPixel(x, y, f.source.data(), smoothed.data(), f.source.shape(), f.recon.view, rY,
                                settings.strength, settings.mode);
                    ASSERT_EQ(f.destination.at(x, y), smoothed.at(x, y)) << "smoothed (" << x << ", " << y << ")";
                    ++smoothedCount;
                } else {
                    ASSERT_EQ(f.destination.at(x, y), f.source.at(x, y)) << "copied (" << x << ", " << y << ")";
                }
            }
        // Guards against a run in which every pixel was copied and the smoothing branch went
        // unchecked. With thresholds 0 and -1 the count stays 0, as no magnitude is below them.
        if (settings.threshold > 0) {
            EXPECT_GT(smoothedCount, 0);
        }
        EXPECT_EQ(f.destination.changedOutside(), 0);
        EXPECT_TRUE(f.source == sourceBefore);
    }
}

}  // namespace
}  // namespace zidizaz
