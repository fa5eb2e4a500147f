// SPDX-License-Identifier: BSD-2-Clause
// The command built without FFmpeg's libraries: YUV4MPEG2 in and out only.
#include "cli/cli_error.h"
#include "cli/run/media_run.h"

namespace zidizaz::cli {

bool mediaSupported() { return false; }

int runMediaFilter(const MediaRunOptions&, InputFile& input, std::vector<std::uint8_t>) {
    throw CliError(input.name() + ": this zidizaz was built without FFmpeg's libraries and reads YUV4MPEG2 only");
}

}  // namespace zidizaz::cli
