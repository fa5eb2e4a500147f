// SPDX-License-Identifier: BSD-2-Clause
#include "cli/join_command.h"

#include "cli/base/cli_error.h"
#include "cli/media/part_join.h"
#include "cli/run/media_functions.h"

namespace zidizaz::cli {

// Hands the parts, the film, the output and the container named on the command line to the media
// functions, whose result becomes the exit status; a build without FFmpeg's libraries throws
// CliError before that.
int runJoinCommand(const CommandLine& commandLine) {
    if (!mediaSupported()) {
        throw CliError("join needs FFmpeg's libraries, which this zidizaz was built without");
    }
    PartJoinOptions options;
    options.parts = commandLine.parts;
    options.film = commandLine.streamsFrom;
    options.output = commandLine.output;
    options.container = commandLine.container;
    options.quiet = commandLine.quiet;
    return mediaFunctions().joinParts(options);
}

}  // namespace zidizaz::cli
