// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The executable's FFmpeg side, loaded when a run first needs it: the
// module zidizaz-media.so, which the build puts beside the executable and
// an installation into ZIDIZAZ_MEDIA_MODULE_DIR relative to it (the
// executable finds its own folder through /proc/self/exe, so that an
// installation can be moved as a whole). The module finds the command's
// own functions in the executable, which exports them, so there is one
// copy of each: one set of signal handlers, one standard error.

#include "cli/run/media_functions.h"

namespace zidizaz::cli {

// The table from the module; throws CliError naming the module and why it
// cannot be loaded. For provideMediaFunctions.
const MediaFunctions& loadMediaModule();

}  // namespace zidizaz::cli
