// SPDX-License-Identifier: BSD-2-Clause
#include "cli/process/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/base/cli_error.h"

namespace zidizaz::cli {

// Makes a pipe whose read end turns readable once wake() has written a byte and, as nothing here
// reads it back, stays so; being non-blocking, wake() cannot hang on a full pipe.
WakePipe::WakePipe() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw CliError(std::string("cannot make a pipe between the command's threads: ") + std::strerror(errno));
    }
}

WakePipe::~WakePipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void WakePipe::wake() {
    const char byte = 1;
    // A full pipe is awake already.
    [[maybe_unused]] const ssize_t ignored = ::write(fds_[1], &byte, 1);
}

}  // namespace zidizaz::cli
