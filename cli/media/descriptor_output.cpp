// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/descriptor_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace zidizaz::cli {
namespace {

// Gives a muxer a buffered I/O context whose full buffers go to writeBytes and whose seeks go to
// seekBytes, both finding the object through `opaque`. The descriptor is borrowed and is not
// closed here.
constexpr int kIoBufferBytes = 1 << 16;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteCallback = int (*)(void*, const std::uint8_t*, int);
#else
using WriteCallback = int (*)(void*, std::uint8_t*, int);
#endif

}  // namespace

DescriptorOutput::DescriptorOutput(int fd, bool seekable) : fd_(fd) {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) throw std::bad_alloc();
    io_.reset(avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, reinterpret_cast<WriteCallback>(writeBytes),
                                 seekable ? seekBytes : nullptr));
    if (!io_) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    io_->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
}

int DescriptorOutput::writeBytes(void* opaque, const std::uint8_t* data, int size) {
    auto& self = *static_cast<DescriptorOutput*>(opaque);
    int done = 0;
    // If 40000 of 65536 bytes are taken, the next turn writes the remaining 25536 from offset
    // 40000; a signal's interruption only repeats the call.
    while (done < size) {
        const ssize_t put = ::write(self.fd_, data + done, static_cast<std::size_t>(size - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that takes nothing sets no errno, so it counts as a full disk instead of
            // looping forever.
            self.writeErrno_ = put < 0 ? errno : ENOSPC;
            return AVERROR(self.writeErrno_);
        }
        done += static_cast<int>(put);
    }
    return size;
}

std::int64_t DescriptorOutput::seekBytes(void* opaque, std::int64_t offset, int whence) {
    const int fd = static_cast<DescriptorOutput*>(opaque)->fd_;
    // AVSEEK_SIZE asks for the file's size and must not move the position; AVSEEK_FORCE is only a
    // hint, masked out because lseek does not know it.
    if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(fd, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

}  // namespace zidizaz::cli
