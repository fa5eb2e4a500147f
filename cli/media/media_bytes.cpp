// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/media_bytes.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/media/libav.h"

namespace zidizaz::cli {
namespace {

// Supplies a container's bytes from a descriptor or from memory behind the same read, seek and
// size calls. The descriptor kind settles at construction whether it has a regular file it can
// reposition. If so, the bytes already taken are read again from the file; if not, they are handed
// out from memory before the descriptor is read. Offsets count from the container's first byte,
// which need not be the file's. seekAsAsked() turns the libraries' requests into size() and
// seek().
class DescriptorBytes : public MediaBytes {
public:
    DescriptorBytes(int fd, std::vector<std::uint8_t> alreadyRead, std::vector<int> wakeFds)
        : fd_(fd), prefix_(std::move(alreadyRead)), wakeFds_(std::move(wakeFds)) {
        struct stat status {};
        regular_ = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
        if (regular_) {
            // A file is read from where the bytes already taken began.
            const off_t position = ::lseek(fd_, 0, SEEK_CUR);
            // With 16 bytes taken and the descriptor at 116, the container starts at file byte
            // 100.
            const off_t start = position - static_cast<off_t>(prefix_.size());
            // If the position cannot be told or restored, the descriptor is treated like a pipe
            // and the prefix is kept, so the bytes taken are still delivered.
            regular_ = position >= 0 && start >= 0 && ::lseek(fd_, start, SEEK_SET) == start;
            if (regular_) prefix_.clear();
            start_ = start;
            size_ = status.st_size - start;
        }
    }

    int read(std::uint8_t* data, int size) override {
        if (size <= 0) return 0;
        if (prefixUsed_ < prefix_.size()) {
            // A short count is returned rather than topped up from the descriptor, so bytes at
            // hand do not wait on a pipe.
            const std::size_t count = std::min(prefix_.size() - prefixUsed_, static_cast<std::size_t>(size));
            std::memcpy(data, prefix_.data() + prefixUsed_, count);
            prefixUsed_ += count;
            return static_cast<int>(count);
        }
        for (;;) {
            // Waited for again on each retry, so a wake descriptor can also end a read that was
            // interrupted.
            if (!regular_ && !waitForInput()) return AVERROR_EXIT;
            const ssize_t got = ::read(fd_, data, static_cast<std::size_t>(size));
            if (got >= 0) return static_cast<int>(got);
            if (errno == EINTR || errno == EAGAIN) continue;
            return AVERROR(errno);
        }
    }

    std::int64_t seek(std::int64_t offset) override {
        if (!regular_) return AVERROR(ESPIPE);
        const off_t at = ::lseek(fd_, static_cast<off_t>(start_ + offset), SEEK_SET);
        if (at < 0) return AVERROR(errno);
        // Turned back into a container offset: with start_ at 100, seek(20) moves to file byte 120
        // and returns 20.
        return at - start_;
    }

    std::int64_t size() const override { return regular_ ? size_ : -1; }
    bool shrank() const override {
        struct stat status {};
        // With start_ 100 and size_ 900, a file now 800 bytes long leaves 700, so it shrank;
        // growth does not count.
        return regular_ && ::fstat(fd_, &status) == 0 && status.st_size - start_ < size_;
    }
    bool seekable() const override { return regular_; }
    void setWakeDescriptors(std::vector<int> fds) override { wakeFds_ = std::move(fds); }

private:
    // Waits until the descriptor has input; false when a wake descriptor
    // became readable first.
    bool waitForInput() {
        // With nothing to wake it, the wait is left to the read itself.
        if (wakeFds_.empty()) return true;
        std::vector<pollfd> fds;
        fds.push_back(pollfd{fd_, POLLIN, 0});
        for (const int wake : wakeFds_) fds.push_back(pollfd{wake, POLLIN, 0});
        for (;;) {
            const int ready = ::poll(fds.data(), fds.size(), -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return true;  // let the read report it
            // The input is entry 0, so the search starts at 1, and a wake descriptor wins when
            // both are ready. A hangup or error on it counts too.
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents != 0) return false;
            }
            return true;
        }
    }

    int fd_;
    std::vector<std::uint8_t> prefix_;
    std::size_t prefixUsed_ = 0;
    std::vector<int> wakeFds_;
    bool regular_ = false;
    std::int64_t start_ = 0;
    std::int64_t size_ = -1;
};

class MemoryBytes : public MediaBytes {
public:
    MemoryBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    int read(std::uint8_t* data, int size) override {
        if (size <= 0) return 0;
        // position_ stays at or below size_, as seek() refuses more, so the subtraction cannot
        // wrap. With 10 bytes and position 8, a request for 4 gives 2, then 0.
        const std::size_t count = std::min(size_ - position_, static_cast<std::size_t>(size));
        if (count > 0) std::memcpy(data, data_ + position_, count);
        position_ += count;
        return static_cast<int>(count);
    }
    std::int64_t seek(std::int64_t offset) override {
        // An offset equal to the size is allowed: the next read then reports the end.
        if (offset < 0 || static_cast<std::uint64_t>(offset) > size_) return AVERROR(EINVAL);
        position_ = static_cast<std::size_t>(offset);
        return offset;
    }
    std::int64_t size() const override { return static_cast<std::int64_t>(size_); }
    bool seekable() const override { return true; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

}  // namespace

std::int64_t MediaBytes::seekAsAsked(std::int64_t offset, int whence) {
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size() >= 0 ? size() : AVERROR(ENOSYS);
        case SEEK_SET:
            return seek(offset);
        case SEEK_END:
            // Offsets from the end are usually negative: size 1000 with -128 seeks to 872.
            return size() >= 0 ? seek(size() + offset) : AVERROR(ESPIPE);
        default:
            // SEEK_CUR is turned into SEEK_SET by libavformat before it gets here.
            return AVERROR(EINVAL);
    }
}

std::unique_ptr<MediaBytes> descriptorBytes(int fd, std::vector<std::uint8_t> alreadyRead, std::vector<int> wakeFds) {
    return std::make_unique<DescriptorBytes>(fd, std::move(alreadyRead), std::move(wakeFds));
}

std::unique_ptr<MediaBytes> memoryBytes(const std::uint8_t* data, std::size_t size) {
    return std::make_unique<MemoryBytes>(data, size);
}

}  // namespace zidizaz::cli
