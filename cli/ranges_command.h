// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// `zidizaz ranges FILM N`: the frames of N parts of a film, one FIRST-LAST a
// line as --range takes them, to filter the parts apart (on many machines:
// `parallel ... :::: <(zidizaz ranges film.mkv 8)`) and join them. The parts
// cover the film's frames once, without gaps, about equal; each starts at a
// keyframe where one lies near enough, so that no part decodes frames
// before its own.

#include <cstdint>
#include <vector>

#include "cli/options.h"
#include "cli/run/frame_range.h"

namespace zidizaz::cli {

int runRangesCommand(const CommandLine& commandLine);

// `frames` frames (1 or more) split into `parts` ranges (1 to `frames`),
// equal in frames to within one, each boundary then moved to the keyframe
// nearest to it (`keyframes`: frame numbers, rising) where that leaves no
// range empty.
std::vector<FrameRange> splitIntoRanges(std::int64_t frames, const std::vector<std::int64_t>& keyframes,
                                        std::int64_t parts);

}  // namespace zidizaz::cli
