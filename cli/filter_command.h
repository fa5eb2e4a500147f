// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// `zidizaz [OPTIONS] [INPUT] [-o OUTPUT]`: filters a whole stream.

#include "cli/options.h"

namespace zidizaz::cli {

// Returns the exit status; throws CliError or BrokenPipe.
int runFilterCommand(const CommandLine& commandLine);

}  // namespace zidizaz::cli
