// SPDX-License-Identifier: BSD-2-Clause
#include "threads/parallel_frame_driver.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace zidizaz {
namespace {

// A blocky, photo-like frame: smooth gradients plus 8x8 steps and a little
// noise, so every branch of the output pass (smoothed, copied) is taken.
std::vector<YcPixel> blockyFrame(const FrameShape& shape, unsigned seed) {
    // The generator is seeded by the caller, so the same shape and seed give the same pixels on
    // every run.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-40, 40);
    // Padding columns keep -7 because the loops below stop at the width: at width 33 and stride
    // 40, columns 33 to 39.
    std::vector<YcPixel> frame(static_cast<std::size_t>(shape.stride) * shape.height, YcPixel{-7, -7, -7});
    for (std::int32_t y = 0; y < shape.height; ++y)
        for (std::int32_t x = 0; x < shape.width; ++x) {
            // The level is constant within an 8x8 block: at x 8, y 8 it is 37 + 91 = 128. The
            // remainder makes some edges large, as from x 80 (370) to x 88 (407, so 7) in the top
            // row.
            const int block = ((x / 8) * 37 + (y / 8) * 91) % 400;
            frame[static_cast<std::size_t>(y) * shape.stride + x] = YcPixel{
                static_cast<std::int16_t>(1000 + 2 * x + y + block + noise(random)),
                static_cast<std::int16_t>(-300 + x - block / 2),
                static_cast<std::int16_t>(200 - y + block / 3),
            };
        }
    return frame;
}

struct Case {
    FrameShape shape;
    Settings settings;
};

// The threaded driver gives filterFrame's bits for every thread count,
// including more threads than macroblock rows, and leaves the padding
// columns of the destination alone.
TEST(ParallelFrameDriver, MatchesSingleThreadedFilterForAnyThreadCount) {
    const Case cases[] = {
        {{1, 1, 1}, {}},
        {{33, 17, 40}, {}},
        {{200, 151, 203}, {}},
        {{200, 151, 203}, {120, 200, 1, 0}},
        {{200, 151, 203}, {50, 50, 0, 1}},
        {{640, 360, 640}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<YcPixel> source = blockyFrame(c.shape, static_cast<unsigned>(c.shape.width));
        SizedWorkFrames expectedWork(c.shape.width, c.shape.height);
        // Both destinations start at the same value and are compared whole, so a padding column
        // written only by the threaded run shows as a difference.
        std::vector<YcPixel> expected(source.size(), YcPixel{5, 5, 5});
        filterFrame(source.data(), expected.data(), c.shape, c.settings, expectedWork.context());

        for (int threads : {1, 2, 3, 7, 16}) {
            // Pool, work frames and destination are new for each count, so no result can be left
            // over from the run before.
            ThreadPool pool(threads);
            SizedWorkFrames work(c.shape.width, c.shape.height);
            std::vector<YcPixel> destination(source.size(), YcPixel{5, 5, 5});
            filterFrameParallel(pool, source.data(), destination.data(), c.shape, c.settings, work.context());
            ASSERT_EQ(destination, expected) << c.shape.width << "x" << c.shape.height << " on " << threads
                                             << " threads";
        }
    }
}

TEST(ParallelFrameDriver, EmptyFrameTouchesNothing) {
    ThreadPool pool(4);
    SizedWorkFrames work(16, 16);
    std::vector<YcPixel> source(16, YcPixel{1, 2, 3});
    std::vector<YcPixel> destination(16, YcPixel{9, 9, 9});
    // The last shape has two negative sides whose product is 1, so a check of the area alone would
    // not find it empty.
    for (const FrameShape shape : {FrameShape{0, 4, 4}, FrameShape{4, 0, 4}, FrameShape{-1, -1, 4}}) {
        filterFrameParallel(pool, source.data(), destination.data(), shape, Settings{}, work.context());
        EXPECT_EQ(destination, std::vector<YcPixel>(16, YcPixel{9, 9, 9}));
    }
}

}  // namespace
}  // namespace zidizaz
