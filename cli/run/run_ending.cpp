// SPDX-License-Identifier: BSD-2-Clause
#include "cli/run/run_ending.h"

#include "cli/base/cli_error.h"
#include "cli/process/diagnostics.h"

namespace zidizaz::cli {

// Decides what a finished run reports and which exit status it gives, in two steps around the
// commit. endWithoutFrames() comes first and returns a status, throws, or lets the run go on;
// sayHowTheRunEnded() then prints the summary, the warnings and any interruption. Frame ranges
// include both ends: 25 frames from frame 100 are 100–124.
std::string framesHeld(std::int64_t frames, std::int64_t first) {
    if (frames == 1) return "frame " + std::to_string(first);
    return "frames " + std::to_string(first) + "\u2013" + std::to_string(first + frames - 1);
}

std::optional<int> endWithoutFrames(ProgressReporter& progress, std::int64_t frames, bool interrupted,
                                    const std::string& whyNone) {
    if (frames > 0) return std::nullopt;
    // An output without a single frame is no result worth replacing a file
    // with: that run fails like any other.
    if (interrupted) {
        // Tested before `whyNone`, so an interrupted run returns its status instead of throwing.
        progress.clear();
        writeToStderr("zidizaz: interrupted before the first frame; nothing was written\n");
        return kExitInterrupted;
    }
    if (!whyNone.empty()) throw CliError(whyNone);
    return std::nullopt;
}

int sayHowTheRunEnded(ProgressReporter& progress, const RunEnding& ending) {
    // Comes first because it replaces the status line, which the warnings would otherwise run
    // into.
    progress.finish(ending.frames, ending.filteredFrames);
    // (A stream of no frame selects none of them without saying so.)
    if (!ending.allSelected && ending.filteredFrames == 0 && ending.frames > 0) {
        warn("--frames selected none of the " + std::to_string(ending.frames) + " frames of the " + ending.whatWasRead);
    }
    for (const std::string& warning : ending.inputWarnings) warn(warning);
    if (!ending.truncation.empty()) {
        warn(ending.truncation + "; the output holds the whole frames before it, " + framesHeld(ending.frames, ending.firstFrame));
    }
    // Interruption outranks incomplete input: the warnings are still said, but the status is
    // kExitInterrupted.
    if (ending.interrupted) {
        writeToStderr("zidizaz: interrupted after frame " + std::to_string(ending.firstFrame + ending.frames - 1) +
                      ": the output holds " + framesHeld(ending.frames, ending.firstFrame) + "\n");
        return kExitInterrupted;
    }
    // A --frames selection that matched nothing is warned of above but leaves the status at 0.
    return ending.inputWarnings.empty() && ending.truncation.empty() ? 0 : kExitIncompleteInput;
}

}  // namespace zidizaz::cli
