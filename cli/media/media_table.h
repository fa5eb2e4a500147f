// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The FFmpeg side of the command as the table the rest of it calls
// (cli/run/media_functions.h): linked into a program, or built as the module
// the executable loads, which hands it over by zidizaz_media_functions.

#include "cli/run/media_functions.h"

namespace zidizaz::cli {

const MediaFunctions& linkedMediaFunctions();

}  // namespace zidizaz::cli

// The module's one entry point: the table, or null when `version` (the
// command's) is not the version the module was built for.
extern "C" __attribute__((visibility("default"))) const zidizaz::cli::MediaFunctions* zidizaz_media_functions(
    const char* version);
