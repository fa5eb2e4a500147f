// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The I/O context a muxer writes a film through: its bytes go to a
// descriptor, in order and whole (a write cut short goes on with the rest),
// and it goes back in them only where it is told the descriptor can seek
// (a regular file: MP4 and MOV write their index at the end and go back
// for it). Where the descriptor refuses, the system's error is kept, so
// that the message names it rather than the library's code for it.

#include <cstdint>

#include "cli/media/libav.h"

namespace zidizaz::cli {

class DescriptorOutput {
public:
    // `fd` must outlive this. Throws std::bad_alloc.
    DescriptorOutput(int fd, bool seekable);
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // For the muxer's context (with AVFMT_FLAG_CUSTOM_IO), which must be
    // freed before this.
    AVIOContext& context() { return *io_; }
    // The error the descriptor gave a write (errno); 0 while none failed.
    int writeErrno() const { return writeErrno_; }

private:
    static int writeBytes(void* opaque, const std::uint8_t* data, int size);
    static std::int64_t seekBytes(void* opaque, std::int64_t offset, int whence);

    int fd_;
    int writeErrno_ = 0;
    libav::IoContextPtr io_;
};

}  // namespace zidizaz::cli
