// SPDX-License-Identifier: BSD-2-Clause
#include "cli/run/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace zidizaz::cli {
namespace {

// Turns frame counts and clock readings into a status line that overwrites itself, and into a
// closing summary. frameDone() limits how often it redraws and leaves the writing to draw();
// finish() calls clear() before it prints. The length of the line on screen is the state these
// share: draw() records it, and clear() uses it to blank the line and sets it back to 0. Text
// leaves only through the sink.
std::string formatFixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string formatDuration(double seconds) {
    // Rounding comes before the split into fields, so 59.6 seconds give "1:00" and not "0:60".
    // Negative values become "0:00", and 3723 gives "1:02:03".
    const auto total = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
    char text[64];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

// start_ is read from clock_, so clock_ must stay declared before start_ in the class: members are
// initialised in the order of declaration.
ProgressReporter::ProgressReporter(Options options, Sink sink, SecondsClock clock)
    : options_(options), sink_(std::move(sink)), clock_(std::move(clock)), start_(clock_()) {}

void ProgressReporter::frameDone(std::int64_t framesDone) {
    if (!options_.statusLine) return;
    const double now = clock_();
    // The first frame shows the line at once; then at most four redraws a second.
    if (shown_ && now - lastDraw_ < kRedrawInterval) return;
    shown_ = true;
    lastDraw_ = now;
    const double elapsed = now - start_;
    // The average since the start, not the speed of the moment. With no time elapsed it is 0, and
    // the time left is then omitted to avoid a division by zero.
    const double fps = elapsed > 0 ? static_cast<double>(framesDone) / elapsed : 0.0;
    // The total is estimated from the file size; a stream whose frame headers
    // vary may run past it, then only the count is shown.
    const bool totalKnown = options_.totalFrames && *options_.totalFrames >= framesDone && *options_.totalFrames > 0;
    char text[160];
    if (totalKnown) {
        const std::int64_t total = *options_.totalFrames;
        const std::string eta =
            fps > 0 ? "  ETA " + formatDuration(static_cast<double>(total - framesDone) / fps) : std::string();
        // With 100 of 300 frames done in 4 seconds, this shows 33%, 25.0 fps and ETA 0:08 (200 /
        // 25). The percentage is cut, not rounded, so 100% appears only at the last frame: 299 of
        // 300 gives 99%.
        std::snprintf(text, sizeof text, "frame %lld/%lld (%lld%%)  %.1f fps%s", static_cast<long long>(framesDone),
                      static_cast<long long>(total), static_cast<long long>(framesDone * 100 / total), fps, eta.c_str());
    } else {
        std::snprintf(text, sizeof text, "frame %lld  %.1f fps", static_cast<long long>(framesDone), fps);
    }
    const std::string line = text;
    draw(line);
}

void ProgressReporter::finish(std::int64_t frames, std::int64_t filteredFrames) {
    clear();
    if (!options_.summary) return;
    const double elapsed = clock_() - start_;
    std::string line = "zidizaz: " + std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    if (filteredFrames != frames) line += " (" + std::to_string(filteredFrames) + " filtered)";
    line += " in " + formatFixed(elapsed, 2) + " s";
    if (elapsed > 0) line += ", " + formatFixed(static_cast<double>(frames) / elapsed, 1) + " fps";
    sink_(line + "\n");
}

void ProgressReporter::clear() {
    if (drawnLength_ == 0) return;
    // Two characters more than the line, for the carriage returns at both ends: 20 characters
    // become a return, 20 spaces and a return. The cursor ends at the left edge, ready for other
    // text.
    std::string blank(drawnLength_ + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    sink_(blank);
    drawnLength_ = 0;
}

void ProgressReporter::draw(const std::string& line) {
    std::string text(1, '\r');
    text += line;
    // Blank out the rest of a longer previous line.
    if (line.size() < drawnLength_) text += std::string(drawnLength_ - line.size(), ' ');
    sink_(text);
    // The length is kept without the padding, since what lies beyond it on the screen is already
    // blank.
    drawnLength_ = line.size();
}

}  // namespace zidizaz::cli
