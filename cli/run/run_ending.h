// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// How a run ended, and what the command says of it, the same for every
// format: a run that wrote no frame replaces no file; one that did says how
// many frames it filtered, what was wrong with its input, whether Ctrl-C
// ended it, and gives the exit status.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/run/progress.h"

namespace zidizaz::cli {

// "frame 0", "frames 0–24": what an output of `frames` frames holds, the
// first of them frame `first` of the whole input.
std::string framesHeld(std::int64_t frames, std::int64_t first = 0);

// Before the output is committed, for a run that wrote no frame: stopped by
// Ctrl-C, it ends with the interrupted status (returned); otherwise it
// fails with `whyNone` (CliError), where there is a reason (a YUV4MPEG2
// stream of no frame is written as the header it is).
std::optional<int> endWithoutFrames(ProgressReporter& progress, std::int64_t frames, bool interrupted,
                                    const std::string& whyNone);

struct RunEnding {
    std::int64_t frames = 0;
    std::int64_t firstFrame = 0;  // the whole input's number of the first frame written
    std::int64_t filteredFrames = 0;
    bool allSelected = true;        // --frames selected every frame
    const char* whatWasRead = "stream";  // as the warning on --frames names the input
    // Warnings on the input (damage met, a cut), each with what the output
    // holds; any makes the input incomplete (exit 3).
    std::vector<std::string> inputWarnings;
    // Where the input was cut short, if it was: warned of after the others,
    // with the whole frames the output holds; it too makes the input
    // incomplete.
    std::string truncation;
    bool interrupted = false;
};

// After the output is committed: the summary, the warnings, the line on an
// interrupted run; the exit status.
int sayHowTheRunEnded(ProgressReporter& progress, const RunEnding& ending);

}  // namespace zidizaz::cli
