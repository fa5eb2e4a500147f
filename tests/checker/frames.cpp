// SPDX-License-Identifier: BSD-2-Clause
// Both passes through the frame driver, as the front ends call it: whole
// frames at every level against the reference (destination, reconFrame and
// residualFrame), up to the plug-in's largest frame, and random splits into
// bands, which must not change the result.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/frame_driver.h"
#include "engine/work_frames.h"
#include "tests/checker/checker.h"
#include "tests/checker/filtered_frames.h"

namespace zidizaz::checker {

// Fills pictures from named random generators, filters them into Outcomes and compares these.
// checkFrames runs the reference once per case and holds that one result against each fast level.
// checkBands keeps a single whole-frame result of the reference and, at each level, rebuilds it
// from calls on row ranges: first the codec pass over all its ranges, then the output pass, which
// is handed the same work frames. Each trial makes its own destination and work frames.
void checkFrames() {
    struct Case {
        std::int32_t width, height, stride;
        test::Picture picture;
        Settings settings;
    };
    // No height here is a multiple of 16, so each frame ends in a partial macroblock row: 1080 is
    // 67 rows of 16 and 8 lines more. Strides of 211 and 41 leave padding after the rows.
    const Case cases[] = {
        {1920, 1080, 1920, test::Picture::Natural, makeSettings(50, 50)},
        {203, 150, 211, test::Picture::NaturalWide, makeSettings(200, 40000)},
        {37, 23, 41, test::Picture::Noise, makeSettings(50, 50, 0, 1)},
        {130, 75, 130, test::Picture::Checkerboard, makeSettings(4096, 200, 2)},
    };
    // One generator seeds the pictures in turn, so inserting or reordering cases changes the
    // pictures after that point.
    std::mt19937 random = randomFor("whole frames");
    for (const Case& c : cases) {
        HostFrame frame(c.width, c.height, c.stride);
        test::fillPicture(frame, c.picture, random());
        const Outcome reference = filterAt(frame, c.settings, InstructionSet::Reference);
        forEachFastLevel([&](const CheckedLevel& level) {
            CHECK_SAME_OUTCOME(
                Subject{"filterFrame", level.level, describeFrame(test::pictureName(c.picture), frame, &c.settings)},
                frame, reference, filterAt(frame, c.settings, level.level));
        });
    }
}

void checkBands() {
    HostFrame frame(203, 150, 211);
    test::fillPicture(frame, test::Picture::Natural, randomFor("bands picture")());
    const Settings s = makeSettings(60, 120);
    const Outcome whole = filterAt(frame, s, InstructionSet::Reference);
    // Shared by all levels and trials and never reset: each trial draws its cuts from where the
    // last one stopped.
    std::mt19937 random = randomFor("band cuts");
    forEachLevel([&](InstructionSet level) {
        for (int trial = 0; trial < 3; ++trial) {
            HostFrame destination(frame.shape.width, frame.shape.height, frame.shape.stride);
            SizedWorkFrames work(frame.shape.width, frame.shape.height);
            // Random cut points, bands run last to first.
            auto cuts = [&random](std::int32_t count) {
                // Both ends are always present, so the bands cover everything once. Duplicates
                // stay in: for a count of 10, draws of 3, 7, 3 and 10 give 0, 3, 3, 7, 10, 10,
                // five bands of which two are empty.
                std::vector<std::int32_t> points{0, count};
                for (int i = 0; i < 4; ++i)
                    points.push_back(std::uniform_int_distribution<std::int32_t>(0, count)(random));
                std::sort(points.begin(), points.end());
                return points;
            };
            const std::vector<std::int32_t> codecCuts = cuts(macroblockRowCount(frame.shape));
            // Band i covers the rows from cut i - 1 up to, but not including, cut i; stopping at 1
            // also keeps the unsigned index from wrapping.
            for (std::size_t i = codecCuts.size() - 1; i > 0; --i)
                runCodecPassRows(frame.data(), frame.shape, work.context().reconFrame, codecCuts[i - 1], codecCuts[i],
                                 level);
            // The output rows are cut independently of the codec rows, so an output band can
            // straddle several codec bands; the reconstruction is complete by now.
            const std::vector<std::int32_t> rowCuts = cuts(frame.shape.height);
            for (std::size_t i = rowCuts.size() - 1; i > 0; --i)
                runOutputRows(frame.data(), destination.data(), frame.shape, s, work.context(), rowCuts[i - 1],
                              rowCuts[i], level);
            const WorkFrameContext context = work.context();
            // Counts whole strides, so padding columns of the work frames are copied too.
            const std::size_t workPixels =
                static_cast<std::size_t>(context.reconFrame.stride) * context.reconFrame.height;
            Outcome banded;
            banded.destination = destination.pixels;
            banded.recon.assign(context.reconFrame.pixels, context.reconFrame.pixels + workPixels);
            banded.residual.assign(context.residualFrame.pixels, context.residualFrame.pixels + workPixels);
            banded.workStride = context.reconFrame.stride;
            banded.workHeight = context.reconFrame.height;
            CHECK_SAME_OUTCOME(
                Subject{"bands", level, describeFrame("natural", frame, &s) + ", trial " + std::to_string(trial)},
                frame, whole, banded);
        }
    });
}

}  // namespace zidizaz::checker
