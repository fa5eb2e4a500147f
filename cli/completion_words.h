#pragma once
// SPDX-License-Identifier: BSD-2-Clause
// What the shell's completion asks the command (cli/completion/zidizaz), so
// that it offers the options and values of the very binary it completes
// rather than a copy of them:
//   zidizaz __complete options [filter|snapshot|tune|ranges]
//     the options that command takes, one a line: the long name, the short
//     name or "-", and the name of the value or "-" for none;
//   zidizaz __complete values OPTION
//     the values OPTION takes, one a line: the levels of --isa, and where the
//     command reads and writes files through FFmpeg's libraries the video
//     encoders for --codec, the containers for --format, the pixel formats
//     for --pixel-format, the presets for --encoder-preset and the audio
//     encoders (and copy) for --audio-codec; nothing for an option whose
//     values cannot be listed.
// A request rather than an option: the option table, and with it --help and
// the parser, holds only what users type.

#include <string>
#include <vector>

namespace zidizaz::cli {

inline constexpr const char* kCompletionRequest = "__complete";

// The answer to `arguments` (what follows "__complete"). Throws UsageError
// for a request it does not know.
std::string completionWords(const std::vector<std::string>& arguments);

}  // namespace zidizaz::cli
