// SPDX-License-Identifier: BSD-2-Clause
#include "cli/io/byte_stream.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/base/cli_error.h"

namespace zidizaz::cli {
namespace {

// 65536 bytes. It is also the size from which reads and writes can bypass the buffer, and the most
// that peek() can return.
constexpr std::size_t kBufferSize = 1 << 16;

std::string systemError() { return std::strerror(errno); }

}  // namespace

InputStream::InputStream(int fd, std::string name) : fd_(fd), name_(std::move(name)), buffer_(kBufferSize) {}

// Without wake descriptors this returns at once and the read that follows does the blocking. A
// signal alone does not end the wait, as EINTR polls again; a wake descriptor has to become ready.
void InputStream::waitForInput() {
    if (wakeFds_.empty()) return;
    std::vector<pollfd> fds;
    fds.push_back(pollfd{fd_, POLLIN, 0});
    for (int fd : wakeFds_) fds.push_back(pollfd{fd, POLLIN, 0});
    while (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno != EINTR) return;  // then the read itself says what is wrong
    }
    // Looked at before the input's own state, so a stop wins even when data is waiting too. Any
    // event counts, including a hang-up on the wake descriptor.
    for (std::size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents != 0) throw ReadInterrupted();
    }
}

// Call with the buffer used up: whatever is left between begin_ and end_ is dropped. offset_ stays
// as it is, because it counts bytes handed out, not bytes fetched.
bool InputStream::fill() {
    begin_ = 0;
    end_ = 0;
    for (;;) {
        waitForInput();
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) return false;
        if (errno == EINTR) continue;
        throw CliError("cannot read " + name_ + " at byte offset " + std::to_string(offset_) + ": " + systemError());
    }
}

std::size_t InputStream::read(std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        if (begin_ < end_) {
            const std::size_t chunk = std::min(size - done, end_ - begin_);
            std::memcpy(data + done, buffer_.data() + begin_, chunk);
            begin_ += chunk;
            done += chunk;
            offset_ += chunk;
            continue;
        }
        // Large reads go straight into the caller's memory.
        if (size - done >= buffer_.size()) {
            // The buffer is empty here, so reading past it keeps the bytes in order. With 10 bytes
            // buffered, a read of 100000 copies those 10 and asks the descriptor for 99990; if
            // that yields 60000, the last 39990 are under 65536 and go through fill().
            waitForInput();
            const ssize_t got = ::read(fd_, data + done, size - done);
            if (got > 0) {
                done += static_cast<std::size_t>(got);
                offset_ += static_cast<std::uint64_t>(got);
                continue;
            }
            if (got == 0) break;
            if (errno == EINTR) continue;
            throw CliError("cannot read " + name_ + " at byte offset " + std::to_string(offset_) + ": " + systemError());
        }
        if (!fill()) break;
    }
    return done;
}

bool InputStream::readLine(std::string& line, std::size_t maxLength, const std::string& what,
                           std::uint64_t lineStart) {
    line.clear();
    const std::uint64_t start = lineStart;
    for (;;) {
        // An empty `line` here means that no byte was read, since a lone '\n' would have returned
        // true with an empty line already. Anything else is a last line without its '\n', which is
        // an error.
        if (begin_ == end_ && !fill()) {
            if (line.empty()) return false;
            throw TruncatedInput(what + " at byte offset " + std::to_string(start) +
                                 " is cut short: the stream ends before its end of line");
        }
        const std::uint8_t* first = buffer_.data() + begin_;
        const std::uint8_t* last = buffer_.data() + end_;
        const std::uint8_t* newline = std::find(first, last, '\n');
        line.append(first, newline);
        const std::size_t consumed = static_cast<std::size_t>(newline - first) + (newline != last ? 1 : 0);
        begin_ += consumed;
        offset_ += consumed;
        // Tested after each buffered piece, so a stream with no '\n' is given up at most one
        // buffer past the limit instead of filling memory. The '\n' is not counted.
        if (line.size() > maxLength) {
            throw CliError(what + " at byte offset " + std::to_string(start) + " is longer than " +
                           std::to_string(maxLength) + " bytes, the most a header line may have");
        }
        if (newline != last) return true;
    }
}

// Can block, as only a read can tell whether more will come; the bytes it fetches stay buffered
// for the next call.
bool InputStream::atEnd() { return begin_ == end_ && !fill(); }

// Asks for at most the buffer's size, so a larger `size` returns fewer bytes even before the end
// of the stream.
std::vector<std::uint8_t> InputStream::peek(std::size_t size) {
    size = std::min(size, buffer_.size());
    while (end_ - begin_ < size) {
        // Moves the unread bytes to the front to make room behind them. Otherwise, with end_ at
        // the buffer's end, the read would ask for 0 bytes, get 0 and be taken for the end of the
        // stream.
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        waitForInput();
        const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) break;
        if (errno == EINTR) continue;
        throw CliError("cannot read " + name_ + " at byte offset " + std::to_string(offset_) + ": " + systemError());
    }
    const std::size_t count = std::min(size, end_ - begin_);
    return std::vector<std::uint8_t>(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                                     buffer_.begin() + static_cast<std::ptrdiff_t>(begin_ + count));
}

std::vector<std::uint8_t> InputStream::takeBuffered() {
    std::vector<std::uint8_t> bytes(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                                    buffer_.begin() + static_cast<std::ptrdiff_t>(end_));
    // Counted as handed out, so offset_ catches up with what has been taken from the descriptor.
    offset_ += end_ - begin_;
    begin_ = end_ = 0;
    return bytes;
}

std::uint64_t InputStream::skip(std::uint64_t count) {
    // Buffered bytes go first, because the descriptor already stands behind them; seeking alone
    // would pass over the wrong bytes.
    const std::size_t buffered = static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - begin_));
    begin_ += buffered;
    offset_ += buffered;
    std::uint64_t done = buffered;
    struct stat status {};
    const off_t position = done < count && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)
                               ? ::lseek(fd_, 0, SEEK_CUR)
                               : -1;
    if (position >= 0) {
        // A seek may go beyond the end of a file without failing, so the step is held to what is
        // left. With count 1000, 200 bytes buffered and 500 left in the file, step is min(800,
        // 500) and the result is 700.
        const std::uint64_t left = status.st_size > position ? static_cast<std::uint64_t>(status.st_size - position) : 0;
        const std::uint64_t step = std::min(count - done, left);
        if (::lseek(fd_, static_cast<off_t>(step), SEEK_CUR) >= 0) {
            offset_ += step;
            return done + step;
        }
    }
    std::uint8_t scratch[4096];
    // Pipes and other input that cannot seek are read and thrown away, as is a file whose seek
    // failed. When the buffer covered the whole count, the loop does not run.
    while (done < count) {
        const std::size_t got = read(scratch, static_cast<std::size_t>(std::min<std::uint64_t>(count - done, sizeof scratch)));
        if (got == 0) break;
        done += got;
    }
    return done;
}

OutputStream::OutputStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) { buffer_.reserve(kBufferSize); }

OutputStream::~OutputStream() = default;

void OutputStream::write(const std::uint8_t* data, std::size_t size) {
    if (buffer_.size() + size <= kBufferSize) {
        buffer_.insert(buffer_.end(), data, data + size);
        return;
    }
    // What is buffered has to go out before the new bytes to keep the order. With 65000 bytes
    // buffered, 1000 more would make 66000, so the 65000 are written and the 1000 start the buffer
    // afresh.
    flush();
    if (size >= kBufferSize) {
        writeAll(data, size);
    } else {
        buffer_.insert(buffer_.end(), data, data + size);
    }
}

void OutputStream::flush() {
    if (buffer_.empty()) return;
    writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

// The system may accept part of a write, so this goes on from where it stopped. offset_ moves with
// each accepted part, which lets an error name the exact byte reached.
void OutputStream::writeAll(const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd_, data + done, size - done);
        if (put >= 0) {
            done += static_cast<std::size_t>(put);
            offset_ += static_cast<std::uint64_t>(put);
            continue;
        }
        if (errno == EINTR) continue;
        // EPIPE is seen here only if SIGPIPE is ignored, blocked or handled; by default that
        // signal ends the process first.
        if (errno == EPIPE) throw BrokenPipe(name_);
        throw CliError("cannot write " + name_ + " at byte offset " + std::to_string(offset_) + ": " + systemError());
    }
}

}  // namespace zidizaz::cli
