// SPDX-License-Identifier: BSD-2-Clause
#include "cli/run/progress.h"

#include <gtest/gtest.h>

namespace zidizaz::cli {
namespace {

// Drives ProgressReporter with a clock moved by hand and output kept in a string, so timing and
// text are checked without waiting. The callbacks Recorder hands over capture its address, so it
// must outlive the reporter and stay in place. Tests advance now before reporting frames, because
// rates are measured from the reporter's creation.
struct Recorder {
    double now = 100.0;
    std::string text;
    int writes = 0;

    ProgressReporter reporter(ProgressReporter::Options options) {
        return ProgressReporter(
            options,
            [this](const std::string& part) {
                text += part;
                ++writes;
            },
            [this] { return now; });
    }
};

TEST(Progress, StatusLineIsRedrawnAtMostFourTimesASecond) {
    Recorder recorder;
    ProgressReporter::Options options;
    options.statusLine = true;
    ProgressReporter progress = recorder.reporter(options);
    // 100 frames a second for two seconds.
    for (int frame = 1; frame <= 200; ++frame) {
        recorder.now += 0.01;
        progress.frameDone(frame);
    }
    // At the first frame, then every quarter of a second.
    EXPECT_LE(recorder.writes, 9);
    // Redraws at 0.01 s and then every 0.25 s up to 1.76 s make eight.
    EXPECT_GE(recorder.writes, 8);
    EXPECT_EQ(recorder.text.find("\rframe 1  100.0 fps"), 0u) << recorder.text;
    // The first drawing is 19 characters long, so searching from 20 requires a later redraw to
    // show the rate too.
    EXPECT_NE(recorder.text.find("  100.0 fps", 20), std::string::npos) << recorder.text;
    EXPECT_EQ(recorder.text.find('\n'), std::string::npos);
}

TEST(Progress, KnownTotalAddsPercentageAndTimeLeft) {
    Recorder recorder;
    ProgressReporter::Options options;
    options.statusLine = true;
    options.totalFrames = 1000;
    ProgressReporter progress = recorder.reporter(options);
    recorder.now += 0.008;
    progress.frameDone(1);
    recorder.now += 1.992;
    progress.frameDone(250);
    // One frame in 0.008 s is 125 fps, and the remaining 999 need 7.99 s, shown as 0:08; after 250
    // frames in 2 s, 750 / 125 gives 6 s.
    EXPECT_EQ(recorder.text, "\rframe 1/1000 (0%)  125.0 fps  ETA 0:08\rframe 250/1000 (25%)  125.0 fps  ETA 0:06")
        << recorder.text;
    // A wrong estimate (frames beyond it) falls back to the bare count.
    recorder.now += 10.0;
    progress.frameDone(1200);
    EXPECT_NE(recorder.text.find("\rframe 1200  100.0 fps"), std::string::npos) << recorder.text;
}

TEST(Progress, SummaryReplacesTheStatusLine) {
    Recorder recorder;
    ProgressReporter::Options options;
    options.statusLine = true;
    ProgressReporter progress = recorder.reporter(options);
    recorder.now += 0.5;
    progress.frameDone(10);
    recorder.now += 1.5;
    progress.finish(40, 30);
    const std::string status = "\rframe 10  20.0 fps";
    // The blanks number one fewer than the status text because its leading \r takes no column; the
    // second \r brings the summary back to the line start.
    EXPECT_EQ(recorder.text, status + "\r" + std::string(status.size() - 1, ' ') + "\r" +
                                 "zidizaz: 40 frames (30 filtered) in 2.00 s, 20.0 fps\n");
}

TEST(Progress, WithoutATerminalOnlyTheSummaryAndQuietNothing) {
    Recorder plain;
    ProgressReporter::Options options;
    ProgressReporter progress = plain.reporter(options);
    for (int frame = 1; frame <= 10; ++frame) {
        plain.now += 1.0;
        progress.frameDone(frame);
    }
    progress.finish(10, 10);
    // The filtered count is left out here, where it equals the frame count.
    EXPECT_EQ(plain.text, "zidizaz: 10 frames in 10.00 s, 1.0 fps\n");

    Recorder quiet;
    options.summary = false;
    ProgressReporter silent = quiet.reporter(options);
    quiet.now += 1.0;
    silent.frameDone(1);
    silent.finish(1, 1);
    EXPECT_EQ(quiet.text, "");
}

TEST(Progress, Durations) {
    EXPECT_EQ(formatDuration(0), "0:00");
    EXPECT_EQ(formatDuration(65.4), "1:05");
    // 3723 is 3600 + 2 * 60 + 3; minutes are padded to two digits once hours are shown.
    EXPECT_EQ(formatDuration(3723), "1:02:03");
}

}  // namespace
}  // namespace zidizaz::cli
