// SPDX-License-Identifier: BSD-2-Clause
// The run of every format, on a source of numbers: whatever lane finishes
// first, the sink gets the units in the order read, passengers in their
// place; a source that starts further on than frame 0 is counted from its
// own first frame; a stage that fails ends the run with its error and
// leaves no thread behind.
#include "cli/run/frame_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cli/base/cli_error.h"

namespace zidizaz::cli {
namespace {

// A frame's payload: its number once filtered (negated where selected).
using Payload = std::int64_t;
using Unit = RunUnit<Payload>;

// Frames `first`..`first + frames - 1`, with a passenger after every third;
// fails at unit `failAt` where set.
class NumberSource : public FrameSource<Payload> {
public:
    // The end is one past the last frame: 40 frames from 37 give 37 to 76.
    NumberSource(std::int64_t first, std::int64_t frames, std::optional<int> failAt)
        : next_(first), end_(first + frames), failAt_(failAt) {}
    // The failure is tested before anything is handed out, and read_ counts passengers as well as
    // frames. With failAt 5 the calls give 0, 1, 2, a passenger and 3, and the sixth throws. A due
    // passenger goes out before the end is checked, so one that follows the last frame is not
    // lost.
    bool read(Unit& unit) override {
        if (failAt_ && read_ == *failAt_) throw CliError("the source fails");
        ++read_;
        if (passengerDue_) {
            passengerDue_ = false;
            unit.kind = Unit::Kind::kPassenger;
            unit.payload = -1000;
            return true;
        }
        if (next_ == end_) return false;
        unit.kind = Unit::Kind::kFrame;
        unit.index = next_;
        unit.payload = next_;
        // The frame's own number decides this, not the count since the start: from frame 37 the
        // first passenger already comes after 38.
        passengerDue_ = next_ % 3 == 2;
        ++next_;
        return true;
    }
    void setWakeDescriptors(std::vector<int>) override {}
    std::optional<std::int64_t> expectedFrames() const override { return std::nullopt; }
    std::string truncation() const override { return ""; }
    std::string whyNoFrames() const override { return ""; }
    const char* whatItIs() const override { return "stream"; }

private:
    std::int64_t next_;
    std::int64_t end_;
    std::optional<int> failAt_;
    int read_ = 0;
    bool passengerDue_ = false;
};

// Lanes that take longer on some frames than on others, so that they finish out of order.
class SlowLane : public FrameFilterLane<Payload> {
public:
    SlowLane(int lane, std::optional<std::int64_t> failAt) : lane_(lane), failAt_(failAt) {}
    // The delay depends on frame and lane together: lane 0 sleeps on frames 0, 4 and 8, lane 1 on
    // 3, 7 and 11. The failure is checked before the selection, so a frame that isn't selected can
    // fail too. Frames not selected keep their payload, which is how the sink's record shows what
    // was filtered.
    void filter(Unit* const* frames, int count) override {
        for (int i = 0; i < count; ++i) {
            Unit& frame = *frames[i];
            if (failAt_ && frame.index == *failAt_) throw CliError("the filter fails");
            if ((frame.index + lane_) % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (frame.selected) frame.payload = -frame.payload;
        }
    }
    zidizaz_isa isa() const override { return ZIDIZAZ_ISA_REFERENCE; }

private:
    int lane_;
    std::optional<std::int64_t> failAt_;
};

// Builds lanes numbered from 0 that all carry the same failing frame, so the error comes whichever
// lane is given that frame.
class LaneFilter : public FrameFilter<Payload> {
public:
    LaneFilter(int lanes, int framesPerCall, std::optional<std::int64_t> failAt, bool afterStages)
        : lanes_(lanes), framesPerCall_(framesPerCall), failAt_(failAt), afterStages_(afterStages) {}
    Lanes makeLanes(ThreadTally&, Say) override {
        Lanes lanes;
        for (int lane = 0; lane < lanes_; ++lane) lanes.push_back(std::make_unique<SlowLane>(lane, failAt_));
        return lanes;
    }
    int framesPerCall() const override { return framesPerCall_; }
    bool setsUpAfterStages() const override { return afterStages_; }

private:
    int lanes_;
    int framesPerCall_;
    std::optional<std::int64_t> failAt_;
    bool afterStages_;
};

// Keeps the payloads in the order of the write calls, passengers included, so that one comparison
// checks order, filtering and the place of passengers. With failAt 4 the fifth write throws and
// four payloads remain.
class RecordingSink : public FrameSink<Payload> {
public:
    explicit RecordingSink(std::optional<std::size_t> failAt) : failAt_(failAt) {}
    void write(Unit& unit) override {
        if (failAt_ && written.size() == *failAt_) throw CliError("the sink fails");
        written.push_back(unit.payload);
    }
    void finish() override { finished = true; }
    void commit() override {}

    std::vector<Payload> written;
    bool finished = false;

private:
    std::optional<std::size_t> failAt_;
};

// The three places count different things: sourceAt the reads made before, filterAt a frame's
// number, sinkAt the units already written. An empty one means that the stage does not fail.
struct Fault {
    std::optional<int> sourceAt;
    std::optional<std::int64_t> filterAt;
    std::optional<std::size_t> sinkAt;
};

// After a failure, counts keeps its initial value, while written still holds what reached the sink
// before the error.
struct Outcome {
    RunCounts counts;
    std::vector<Payload> written;
    bool finished = false;
    std::string error;
};

// Runs the numbers through one source, filter and sink and turns a CliError into text, so that
// tests can compare failed and finished runs alike. Any other exception passes through and fails
// the test.
Outcome runNumbers(std::int64_t first, std::int64_t frames, int lanes, int framesPerCall, std::size_t circulating,
                   const Fault& fault = {}) {
    NumberSource source(first, frames, fault.sourceAt);
    // Set up after the stages as a film's filter is, where one lane takes several frames a call.
    LaneFilter filter(lanes, framesPerCall, fault.filterAt, lanes == 1 && framesPerCall > 1);
    RecordingSink sink(fault.sinkAt);
    ProgressReporter progress({}, [](const std::string&) {}, [] { return 0.0; });
    RunShape shape;
    shape.threads = lanes;
    shape.allSelected = false;
    // Even frames are selected, so filtered and untouched frames alternate.
    shape.selected = [](std::int64_t index) { return index % 2 == 0; };
    shape.queuedUnits = 3;
    shape.circulatingUnits = circulating;
    Outcome outcome;
    try {
        // The tally and the run live only inside the try block, so both are destroyed before the
        // sink's record is read below. The source, filter and sink are declared outside and
        // outlive them.
        ThreadTally threads(lanes, kRunServiceThreads);
        FrameRun<Payload> run(source, filter, sink, shape, progress);
        InterruptStop interrupt;
        outcome.counts = run.run(threads, interrupt);
    } catch (const CliError& error) {
        outcome.error = error.what();
    }
    outcome.written = sink.written;
    outcome.finished = sink.finished;
    return outcome;
}

// What the sink should get of frames first..first + frames - 1.
std::vector<Payload> expectedUnits(std::int64_t first, std::int64_t frames) {
    // Worked out without the run's classes: frames 0 to 5 give 0, 1, -2, -1000, 3, -4, 5, -1000.
    // Frame 0 reads the same filtered or not, since its negative is 0.
    std::vector<Payload> units;
    for (std::int64_t index = first; index < first + frames; ++index) {
        units.push_back(index % 2 == 0 ? -index : index);
        if (index % 3 == 2) units.push_back(-1000);
    }
    return units;
}

TEST(FrameRun, UnitsReachTheSinkInTheOrderReadFromEveryFirstFrame) {
    struct Shape {
        int lanes;
        int framesPerCall;
        std::size_t circulating;
    };
    // The shapes cover one lane and several, single frames and batches, and different numbers of
    // circulating units. Starting at 37 makes a run that counts from 0 differ in its payloads and
    // its first frame.
    for (const Shape shape : {Shape{1, 1, 0}, Shape{1, 4, 0}, Shape{2, 1, 5}, Shape{2, 2, 7}, Shape{3, 2, 0}}) {
        for (const std::int64_t first : {std::int64_t{0}, std::int64_t{37}}) {
            const Outcome outcome = runNumbers(first, 40, shape.lanes, shape.framesPerCall, shape.circulating);
            const std::string what = std::to_string(shape.lanes) + " lanes, " + std::to_string(shape.framesPerCall) +
                                     " a call, from frame " + std::to_string(first);
            EXPECT_EQ(outcome.error, "") << what;
            EXPECT_EQ(outcome.written, expectedUnits(first, 40)) << what;
            EXPECT_TRUE(outcome.finished) << what;
            // Passengers are not counted as frames. Half of the 40 are even from either start: 0
            // to 38, or 38 to 76.
            EXPECT_EQ(outcome.counts.frames, 40) << what;
            EXPECT_EQ(outcome.counts.firstFrame, first) << what;
            EXPECT_EQ(outcome.counts.filteredFrames, 20) << what;
        }
    }
}

TEST(FrameRun, AFailingStageEndsTheRunWithItsErrorAndEveryThreadJoined) {
    struct Case {
        const char* name;
        Fault fault;
        const char* error;
    };
    // Frame 7 is odd and so not selected; its error appears only because the run hands the lanes
    // unselected frames too.
    const Case cases[] = {
        {"source", {5, std::nullopt, std::nullopt}, "the source fails"},
        {"filter", {std::nullopt, 7, std::nullopt}, "the filter fails"},
        {"sink", {std::nullopt, std::nullopt, 4}, "the sink fails"},
    };
    for (const Case& c : cases) {
        for (const int lanes : {1, 2}) {
            const Outcome outcome = runNumbers(0, 200, lanes, 2, lanes == 2 ? 6 : 0, c.fault);
            EXPECT_EQ(outcome.error, c.error) << c.name << ", " << lanes << " lanes";
            // What was read before a failing source is still written, in order.
            if (c.fault.sourceAt) {
                // Four frames and the passenger after frame 2 make exactly the five units read
                // before the source throws.
                const std::vector<Payload> before = expectedUnits(0, 4);
                EXPECT_EQ(outcome.written, std::vector<Payload>(before.begin(), before.begin() + 5)) << c.name;
            }
        }
    }
}

// The first argument is a count, the second the first frame, 0 if left out. The last frame is
// first + count - 1, so 10 frames from 40 end at 49, and a single frame is named without a range.
TEST(FrameRun, WhatTheOutputHoldsIsNamedFromItsFirstFrame) {
    EXPECT_EQ(framesHeld(1), "frame 0");
    EXPECT_EQ(framesHeld(25), "frames 0\u201324");
    EXPECT_EQ(framesHeld(1, 40), "frame 40");
    EXPECT_EQ(framesHeld(10, 40), "frames 40\u201349");
}

}  // namespace
}  // namespace zidizaz::cli
