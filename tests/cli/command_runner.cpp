// SPDX-License-Identifier: BSD-2-Clause
#include "command_runner.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zidizaz::cli::testing {

// Runs a shell command line for a test and collects its exit status and output. runShell writes
// the command into a script in a scratch directory of its own, lets bash run it in the caller's
// directory with both output streams redirected to files, and reads these back before that scratch
// directory is removed. The binary and samples paths are fixed at build time by macros.
std::string zidizazBinary() { return ZIDIZAZ_BINARY; }
std::string samplesDirectory() { return ZIDIZAZ_SAMPLES_DIR; }

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zidizaz-cli-test-XXXXXX").string();
    // mkdtemp creates the directory and replaces the XXXXXX in place, so it needs a writable
    // buffer; path_ takes the name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDirectory::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so it closes them, adds \' and
    // reopens them: a'b becomes 'a'\''b'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::vector<std::string>> csvRows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::size_t at = 0;
    while (at < csv.size()) {
        const std::size_t end = std::min(csv.find('\n', at), csv.size());
        std::vector<std::string> row;
        // The <= lets a trailing comma yield one more empty field: "a,,b," splits into a, "", b
        // and "", and the loop below drops the last but keeps the inner one.
        for (std::size_t field = at; field <= end;) {
            const std::size_t comma = std::min(csv.find(',', field), end);
            row.push_back(csv.substr(field, comma - field));
            field = comma + 1;
        }
        while (!row.empty() && row.back().empty()) row.pop_back();
        if (!row.empty()) rows.push_back(row);
        at = end + 1;
    }
    return rows;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

CommandResult runShell(const std::string& command, const std::string& directory) {
    // The captured streams live outside `directory`, so tests can list it.
    ScratchDirectory capture;
    writeFile(capture.file("command.sh"), command);
    const std::string line = "cd " + shellQuote(directory) + " && ZIDIZAZ=" + shellQuote(zidizazBinary()) +
                             " SAMPLES=" + shellQuote(samplesDirectory()) + " bash " +
                             shellQuote(capture.file("command.sh")) + " >" + shellQuote(capture.file("stdout")) +
                             " 2>" + shellQuote(capture.file("stderr")) + " </dev/null";
    const int wait = std::system(line.c_str());
    CommandResult result;
    // std::system returns a wait status, which has to be decoded; if it shows neither an exit nor
    // a signal, status stays -1.
    if (WIFEXITED(wait)) result.status = WEXITSTATUS(wait);
    if (WIFSIGNALED(wait)) result.status = 128 + WTERMSIG(wait);
    result.stdoutText = readFile(capture.file("stdout"));
    result.stderrText = readFile(capture.file("stderr"));
    return result;
}

}  // namespace zidizaz::cli::testing
