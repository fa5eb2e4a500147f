// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Messages to the user on standard error, which is also where the progress
// line lives: standard output carries nothing but the stream.

#include <string>

namespace zidizaz::cli {

// Writes `text` to standard error as it is, unbuffered.
void writeToStderr(const std::string& text);
// Writes `text` to standard output (help and version only); throws CliError
// when it cannot, BrokenPipe when its reader has gone.
void writeToStdout(const std::string& text);
// "zidizaz: warning: ..." with a line end.
void warn(const std::string& message);
bool stderrIsTerminal();

}  // namespace zidizaz::cli
