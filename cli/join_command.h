// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// `zidizaz join PART... --streams-from FILM -o OUT`: a film filtered in
// parts, on many machines (`zidizaz ranges FILM N`, then `zidizaz --range
// FIRST-LAST FILM -o partK.mkv` for each), joined again: the parts' video
// copied as it is, the sound and every other stream taken once from FILM
// (cli/media/part_join.h).

#include "cli/options.h"

namespace zidizaz::cli {

int runJoinCommand(const CommandLine& commandLine);

}  // namespace zidizaz::cli
