// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What the fuzz targets share: the input as a file the command's own readers
// open and read (an anonymous in-memory file), and the bound on the frames
// an input may ask for, so that a header naming a huge frame costs a check
// and not hundreds of megabytes of allocation per input.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace zidizaz::fuzz {

inline constexpr std::size_t kMaxFrameBytes = std::size_t{1} << 20;

class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (fd_ < 0) std::abort();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t wrote = ::write(fd_, data + done, size - done);
            if (wrote <= 0) std::abort();
            done += static_cast<std::size_t>(wrote);
        }
        if (::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int fd() const { return fd_; }
    // A path that opens the same file, for code that takes a file name.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// Aborts with `what` on standard error when `condition` does not hold: the
// fuzzer keeps the input that did it.
inline void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace zidizaz::fuzz
