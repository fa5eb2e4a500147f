// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// `zidizaz tune INPUT [--port N] [--no-open] [SETTING OPTIONS] [--frame N]`:
// serves the settings page over the clip on the loopback interface, prints
// its address and, where there is a display and --no-open is not given,
// opens it in the default browser. Runs until interrupted (Ctrl-C, SIGTERM).

#include "cli/options.h"

namespace zidizaz::cli {

int runTuneCommand(const CommandLine& commandLine);

}  // namespace zidizaz::cli
