// SPDX-License-Identifier: BSD-2-Clause
#include "cli/process/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/base/cli_error.h"
#include "cli/process/standard_descriptors.h"

namespace zidizaz::cli {
namespace {

// Writes whole strings to standard error and standard output with plain write() calls, going on
// after a short write or an interrupting signal. A failure on standard error drops the rest of the
// text silently, while one on standard output throws.
void writeToDescriptor(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // nowhere left to complain to
        done += static_cast<std::size_t>(put);
    }
}

}  // namespace

void writeToStderr(const std::string& text) { writeToDescriptor(STDERR_FILENO, text); }

void writeToStdout(const std::string& text) {
    // Descriptor 1 may by now be /dev/null, where the writes would succeed and the text would
    // vanish unnoticed.
    if (standardDescriptorWasClosed(STDOUT_FILENO)) throw CliError("standard output is closed; nowhere to write to");
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // EPIPE gets here only while SIGPIPE does not end the process.
        if (put < 0 && errno == EPIPE) throw BrokenPipe("standard output");
        if (put <= 0) throw CliError(std::string("cannot write standard output: ") + std::strerror(errno));
        done += static_cast<std::size_t>(put);
    }
}

void warn(const std::string& message) { writeToStderr("zidizaz: warning: " + message + "\n"); }

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace zidizaz::cli
