// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Runs shell commands for the end-to-end tests, each test in its own
// scratch directory, and reads back what they wrote.

#include <cstdint>
#include <string>
#include <vector>

namespace zidizaz::cli::testing {

struct CommandResult {
    int status = -1;         // exit status, or 128 + signal number
    std::string stdoutText;  // everything written to standard output
    std::string stderrText;
};

// A scratch directory, removed with everything in it at the end of its life.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the directory, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// Runs `command` with bash in `directory`; `$ZIDIZAZ` names the command under
// test, `$SAMPLES` the samples folder.
CommandResult runShell(const std::string& command, const std::string& directory);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

// Quotes a string for the shell.
std::string shellQuote(const std::string& text);

// The rows of ffprobe's csv output, each row's fields in order; empty rows
// (a transport stream's program sections) and the empty fields that end
// some rows (of sections with nothing in them) left out.
std::vector<std::vector<std::string>> csvRows(const std::string& csv);

std::string zidizazBinary();
std::string samplesDirectory();

}  // namespace zidizaz::cli::testing
