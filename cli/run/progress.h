// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What the command tells its user while it runs: on a terminal one status
// line, shown after the first frame and redrawn at most four times a second (frame, speed, and percentage and
// time left when the total is known), then a summary line (frames, seconds,
// speed). The clock and the text sink are handed in, so tests can drive it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zidizaz::cli {

class ProgressReporter {
public:
    using Sink = std::function<void(const std::string&)>;
    using SecondsClock = std::function<double()>;

    struct Options {
        bool statusLine = false;  // stderr is a terminal and not --quiet
        bool summary = true;      // not --quiet
        std::optional<std::int64_t> totalFrames;
    };

    ProgressReporter(Options options, Sink sink, SecondsClock clock);

    // Called after each frame with the number of frames done so far.
    void frameDone(std::int64_t framesDone);
    // A better estimate of the total, as the stream is read.
    void setTotalFrames(std::int64_t totalFrames) { options_.totalFrames = totalFrames; }
    // Replaces the status line with the summary.
    void finish(std::int64_t frames, std::int64_t filteredFrames);
    // Removes the status line (before an error message or on a closed pipe).
    void clear();

    static constexpr double kRedrawInterval = 0.25;

private:
    void draw(const std::string& line);

    Options options_;
    Sink sink_;
    SecondsClock clock_;
    double start_;
    bool shown_ = false;
    double lastDraw_ = 0;
    std::size_t drawnLength_ = 0;
};

// Seconds since an arbitrary start, from the monotonic clock.
double monotonicSeconds();

// Format helpers, visible for tests: "1:05", "1:02:03".
std::string formatDuration(double seconds);

}  // namespace zidizaz::cli
