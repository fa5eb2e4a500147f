#pragma once
// `zidizaz snapshot INPUT --frame N -o FILE.png`: one frame shown as the
// source, the filtered frame and the high-band view side by side, so the
// effect of a setting can be judged before a whole film is filtered.

#include "cli/options.h"

namespace zidizaz::cli {

int runSnapshotCommand(const CommandLine& commandLine);

}  // namespace zidizaz::cli
