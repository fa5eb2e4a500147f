// SPDX-License-Identifier: BSD-2-Clause
#include "cli/io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/base/cli_error.h"
#include "cli/process/standard_descriptors.h"

namespace zidizaz::cli {

InputFile::InputFile(const std::string& path) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
        name_ = "standard input";
        if (standardDescriptorWasClosed(STDIN_FILENO)) {
            throw CliError("standard input is closed; name an input file or pipe a stream in (see --help)");
        }
        // Waiting for a video stream typed in would look like a hang.
        if (::isatty(fd_) == 1) {
            throw UsageError("standard input is a terminal; name an input file or pipe a stream in (see --help)");
        }
        // ownsFd_ stays false, so the destructor leaves standard input open.
        return;
    }
    name_ = "'" + path + "'";
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw CliError("cannot open input " + name_ + ": " + std::strerror(errno));
    ownsFd_ = true;
    struct stat status {};
    // Opening a directory read-only succeeds, so it has to be recognised afterwards. The
    // descriptor is closed by hand because a constructor that throws runs no destructor.
    if (::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw CliError("input " + name_ + " is a directory");
    }
}

InputFile::~InputFile() {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

std::optional<std::uint64_t> InputFile::remainingBytes() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    // A position past the end would give a negative difference that turns huge as unsigned. At 200
    // in a 1000-byte file the result is 800, and at the end it is 0. Bytes an InputStream has
    // already buffered from this descriptor are not included.
    if (position < 0 || position > status.st_size) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size - position);
}

}  // namespace zidizaz::cli
