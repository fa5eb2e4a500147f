// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// `zidizaz snapshot INPUT --frame N -o FILE.png`: one frame as a labelled
// picture of panels (the source, the filtered frame, their difference, the
// mask of the pixels smoothed and the high band), with the settings and the
// frame's figures written above them, so that the effect of a setting can be
// judged before a whole film is filtered. --crop and --zoom show a part of
// the frame enlarged, where block edges can be seen.

#include "cli/options.h"

namespace zidizaz::cli {

int runSnapshotCommand(const CommandLine& commandLine);

}  // namespace zidizaz::cli
