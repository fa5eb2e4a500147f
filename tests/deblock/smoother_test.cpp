// SPDX-License-Identifier: BSD-2-Clause
// The directional smoother: run growth by running mean, the frame border, the
// weights and the double-precision normalisation. Worked cases state the run
// lengths they expect; random frames are compared with a plain model of the
// run rules. The source and reconstruction outside the frame hold a sentinel,
// so a read outside the frame changes the result.

#include "deblock/smoother.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/wrapping_arithmetic.h"
#include "tests/support/test_frames.h"

namespace zidizaz {
namespace {

using test::GuardedFrame;
using test::kSentinel;
using test::OwnedWorkFrame;

// Run lengths in the order right, left, down, up, up-left, down-left,
// up-right, down-right; the first four are the axial runs.
using Runs = std::array<int, 8>;
constexpr std::array<std::array<int, 2>, 8> kSteps{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}}};

struct Scene {
    Scene(int width, int height) : source(width, height, width + 3, 1), recon(32, 32, kSentinel) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) recon.view.at(x, y) = YcPixel{0, 0, 0};
    }

    // Smooths (x, y) into a sentinel destination and checks that nothing
    // else in it was written.
    YcPixel smooth(int x, int y, std::int16_t lumaResidual, std::int32_t strength, std::int32_t mode) const {
        const FrameShape shape = source.shape();
        GuardedFrame destination(shape.width, shape.height, shape.stride, 1);
        smoothPixel(x, y, source.data(), destination.data(), shape, recon.view, lumaResidual, strength, mode);
        const YcPixel result = destination.at(x, y);
        destination.at(x, y) = kSentinel;
        EXPECT_EQ(destination.untouchedInside(), shape.width * shape.height) << "wrote beside (" << x << ", " << y << ")";
        EXPECT_EQ(destination.changedOutside(), 0);
        return result;
    }

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < source.width() && y < source.height(); }

    // The runs as the rules define them: each grows while the truncated mean
    // of the source luma taken so far stays within strength of the centre.
    Runs modelRuns(int x, int y, std::int32_t strength, std::int32_t mode) const {
        Runs runs{};
        const std::int32_t centre = source.at(x, y).y;
        for (int d = 0; d < 8; ++d) {
            if (mode & (d < 4 ? kModeNoAxial : kModeNoDiagonal)) continue;
            std::int32_t sum = 0;
            for (int k = 1; k <= kMaxRunLength; ++k) {
                const int px = x + k * kSteps[d][0], py = y + k * kSteps[d][1];
                if (!inside(px, py)) break;
                sum += source.at(px, py).y;
                if (std::abs(sum / k - centre) > strength) break;
                runs[d] = k;
            }
        }
        return runs;
    }

    // The weighted average over the centre and the given runs.
    YcPixel averageOver(int x, int y, const Runs& runs, std::int16_t lumaResidual) const {
        std::int32_t total = kCentreWeight;
        std::int32_t luma = kCentreWeight * recon.view.at(x, y).y;
        std::int32_t cb = kCentreWeight * source.at(x, y).cb;
        std::int32_t cr = kCentreWeight * source.at(x, y).cr;
        for (int d = 0; d < 8; ++d)
            for (int k = 1; k <= runs[d]; ++k) {
                const int px = x + k * kSteps[d][0], py = y + k * kSteps[d][1];
                const std::int32_t weight = kCentreWeight - k;
                total += weight;
                luma += weight * recon.view.at(px, py).y;
                cb += weight * source.at(px, py).cb;
                cr += weight * source.at(px, py).cr;
            }
        const double reciprocal = 1.0 / total;
        const double mean = luma * reciprocal;
        const double withResidual = mean + lumaResidual;
        return YcPixel{lowSixteenBits(static_cast<std::int32_t>(withResidual)),
                       lowSixteenBits(static_cast<std::int32_t>(cb * reciprocal)),
                       lowSixteenBits(static_cast<std::int32_t>(cr * reciprocal))};
    }

    GuardedFrame source;
    OwnedWorkFrame recon;
};

std::string show(const Runs& runs) {
    std::string text;
    for (int n : runs) text += std::to_string(n) + " ";
    return text;
}

// One row, centre at column 0: only the right run can grow. The chroma and
// reconstruction values differ pixel by pixel, so every run length gives a
// different result.
struct RowCase {
    const char* name;
    std::vector<std::int16_t> luma;  // centre first
    std::int32_t strength;
    int rightRun;
};

TEST(SmoothPixel, RunGrowsWhileTheTruncatedRunningMeanStaysClose) {
    const std::vector<RowCase> cases{
        {"means 10 (21/2) ... 10 (76/7)", {10, 10, 11, 11, 11, 11, 11, 11}, 0, 7},
        {"means -10, -10 (-21/2), -17", {-10, -10, -11, -30}, 0, 2},
        {"first pixel fails, later mean would pass", {10, 12, 8, 10, 10}, 0, 0},
        {"mean drifts away slowly", {100, 101, 102, 103, 104, 105, 106, 107}, 3, 6},
        {"strength -1 stops at once", {5, 5, 5, 5}, -1, 0},
        {"at most seven", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 0, 7},
        {"border ends the run", {7, 7, 7}, 0, 2},
    };
    for (const RowCase& c : cases) {
        Scene scene(static_cast<int>(c.luma.size()), 1);
        for (int x = 0; x < scene.source.width(); ++x) {
            scene.source.at(x, 0) = YcPixel{c.luma[x], static_cast<std::int16_t>(100 + 37 * x),
                                            static_cast<std::int16_t>(-50 - 91 * x)};
            scene.recon.view.at(x, 0).y = static_cast<std::int16_t>(1000 + 113 * x);
        }
        const Runs runs{c.rightRun, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(scene.modelRuns(0, 0, c.strength, 0), runs) << c.name;  // the case itself is consistent
        EXPECT_EQ(scene.smooth(0, 0, 3, c.strength, 0), scene.averageOver(0, 0, runs, 3)) << c.name;
    }
}

// A flat source with a large strength: every run grows to the border or to
// seven pixels. The centre's Cb is 30000 and all others 0, so the result
// shows the total weight: 270000 / total.
TEST(SmoothPixel, BorderLimitsTheRunsAndTheTotalWeight) {
    struct Case {
        int x, y;
        Runs runs;
        std::int32_t total;
    };
    const std::vector<Case> cases{
        {7, 7, {7, 7, 7, 7, 7, 7, 7, 7}, 289},
        {0, 7, {7, 0, 7, 7, 0, 0, 7, 7}, 184},
        {0, 0, {7, 0, 7, 0, 0, 0, 0, 7}, 114},
        {14, 7, {0, 7, 7, 7, 7, 7, 0, 0}, 184},
        {14, 14, {0, 7, 0, 7, 7, 0, 0, 0}, 114},
        {3, 12, {7, 3, 2, 7, 3, 2, 7, 2}, 9 + 35 * 3 + 21 * 2 + 15 * 3},
    };
    for (const Case& c : cases) {
        Scene scene(15, 15);
        scene.source.fill([](int, int) { return YcPixel{2000, 0, -7}; });
        scene.source.at(c.x, c.y).cb = 30000;
        ASSERT_EQ(scene.modelRuns(c.x, c.y, 200, 0), c.runs) << show(scene.modelRuns(c.x, c.y, 200, 0));
        const YcPixel out = scene.smooth(c.x, c.y, 0, 200, 0);
        EXPECT_EQ(out.cb, static_cast<std::int32_t>(270000.0 * (1.0 / c.total))) << "(" << c.x << ", " << c.y << ")";
        EXPECT_EQ(out, scene.averageOver(c.x, c.y, c.runs, 0)) << "(" << c.x << ", " << c.y << ")";
    }
    // The two totals of the worked cases, spelled out.
    auto centreCbShare = [](int x, int y) {
        Scene scene(15, 15);
        scene.source.fill([](int, int) { return YcPixel{2000, 0, 0}; });
        scene.source.at(x, y).cb = 30000;
        return scene.smooth(x, y, 0, 200, 0).cb;
    };
    EXPECT_EQ(centreCbShare(7, 7), 934);   // 270000 / 289
    EXPECT_EQ(centreCbShare(0, 7), 1467);  // 270000 / 184
}

// Pixel (1, 0) of a 3 x 2 frame has five runs of one pixel: total 49, whose
// reciprocal makes whole quotients come out just below the whole number.
TEST(SmoothPixel, NormalisationRoundsEachDoubleOperationOnItsOwn) {
    Scene scene(3, 2);
    scene.source.fill([](int, int) { return YcPixel{1024, 100, -100}; });
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) scene.recon.view.at(x, y).y = 1024;
    const Runs fiveOfOne{1, 1, 1, 0, 0, 1, 0, 1};
    for (std::int32_t strength : {0, 7, 200, std::numeric_limits<std::int32_t>::max()}) {
        ASSERT_EQ(scene.modelRuns(1, 0, strength, 0), fiveOfOne);
        EXPECT_EQ(scene.smooth(1, 0, 0, strength, 0), (YcPixel{1023, 99, -99})) << "strength " << strength;
    }
    // 49 x 80 times the reciprocal rounds to 80 before -50 is added: 30. One
    // rounding of the whole expression would give 29.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) scene.recon.view.at(x, y).y = 80;
    EXPECT_EQ(scene.smooth(1, 0, -50, 0, 0).y, 30);
}

TEST(SmoothPixel, OneByOneFrameComesBackUnchanged) {
    Scene scene(1, 1);
    scene.source.at(0, 0) = YcPixel{-31000, 32767, -32768};
    scene.recon.view.at(0, 0).y = 4080;
    const std::int16_t rY = lowSixteenBits(-31000 - 4080);
    EXPECT_EQ(scene.smooth(0, 0, rY, 200, 0), scene.source.at(0, 0));
}

// Strength -1, or a mode with both run bits set, leaves only the centre
// (total 9), and the result is the source pixel exactly for every 16-bit input.
TEST(SmoothPixel, NoRunGivesTheSourcePixelForAnyValues) {
    std::mt19937 rng(41);
    Scene scene(16, 12);
    scene.source.fill([&](int, int) { return test::randomPixel(rng); });
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) scene.recon.view.at(x, y) = test::randomPixel(rng);
    struct Setting {
        std::int32_t strength, mode;
    };
    for (const Setting& s : {Setting{-1, 0}, Setting{std::numeric_limits<std::int32_t>::min(), 0}, Setting{200, 3},
                             Setting{std::numeric_limits<std::int32_t>::max(), 3}, Setting{200, 7}, Setting{200, -1}})
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::int16_t rY = lowSixteenBits(scene.source.at(x, y).y - scene.recon.view.at(x, y).y);
                ASSERT_EQ(scene.smooth(x, y, rY, s.strength, s.mode), scene.source.at(x, y))
                    << "strength " << s.strength << ", mode " << s.mode << " at (" << x << ", " << y << ")";
            }
}

// Random content near flat, every pixel, a range of strengths and modes (bits
// other than the two run bits have no effect).
TEST(SmoothPixel, MatchesTheRunRulesOnRandomFrames) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 3; ++round) {
        const int width = 23 - 6 * round, height = 19 - 5 * round;
        Scene scene(width, height);
        const std::int32_t spread = round == 2 ? 30000 : 24;
        scene.source.fill([&](int, int) {
            return YcPixel{static_cast<std::int16_t>(2000 + test::randomIn(rng, -spread, spread)),
                           static_cast<std::int16_t>(test::randomIn(rng, -2048, 2048)),
                           static_cast<std::int16_t>(test::randomIn(rng, -2048, 2048))};
        });
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                scene.recon.view.at(x, y).y = static_cast<std::int16_t>(test::randomIn(rng, -4096, 4080));
        for (std::int32_t strength : {0, 3, 10, 40, 200, std::numeric_limits<std::int32_t>::max()})
            for (std::int32_t mode : {0, 1, 2, 4, 5, 6, -4}) {
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const auto rY = static_cast<std::int16_t>(test::randomIn(rng, -200, 200));
                        const Runs runs = scene.modelRuns(x, y, strength, mode);
                        ASSERT_EQ(scene.smooth(x, y, rY, strength, mode), scene.averageOver(x, y, runs, rY))
                            << "strength " << strength << ", mode " << mode << " at (" << x << ", " << y
                            << "), runs " << show(runs);
                    }
            }
    }
}

}  // namespace
}  // namespace zidizaz
