// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Unformatted reading and writing on file descriptors, counting the byte
// offset so that errors can say where in a stream they happened.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace zidizaz::cli {

// A read given up because one of the stream's wake descriptors became
// readable (a stop asked for by Ctrl-C, or the run cancelled).
class ReadInterrupted : public std::exception {
public:
    const char* what() const noexcept override { return "read interrupted"; }
};

class InputStream {
public:
    // `name` is how errors refer to the stream ("standard input", a path).
    InputStream(int fd, std::string name);

    // Descriptors that end a read waiting for input: when one of them
    // becomes readable, read(), readLine() and atEnd() throw ReadInterrupted.
    // A pipe that no more data comes through could otherwise block the
    // reading thread for ever.
    void setWakeDescriptors(std::vector<int> fds) { wakeFds_ = std::move(fds); }

    // Reads up to `size` bytes; fewer only at the end of the stream.
    std::size_t read(std::uint8_t* data, std::size_t size);
    // Reads up to and including '\n' into `line` (without the '\n'). Returns
    // false at a clean end of stream (nothing read). Throws CliError if the
    // line has more than maxLength bytes or the stream ends inside it; the
    // message names the line as `what`, starting at byte offset `lineStart`.
    bool readLine(std::string& line, std::size_t maxLength, const std::string& what, std::uint64_t lineStart);
    // True when no byte is left.
    bool atEnd();
    // The first `size` bytes still to be read (fewer only at the end of the
    // stream), without reading them: they stay for read().
    std::vector<std::uint8_t> peek(std::size_t size);
    // The bytes read from the descriptor but not yet handed out, handed out
    // now, for a reader of its own that takes the descriptor over.
    std::vector<std::uint8_t> takeBuffered();
    // Passes over up to `count` bytes (fewer only at the end of the stream)
    // and returns how many; a regular file is not read to do it.
    std::uint64_t skip(std::uint64_t count);

    std::uint64_t offset() const { return offset_; }
    const std::string& name() const { return name_; }
    int fd() const { return fd_; }

private:
    bool fill();
    void waitForInput();

    int fd_;
    std::vector<int> wakeFds_;
    std::string name_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t offset_ = 0;
};

class OutputStream {
public:
    OutputStream(int fd, std::string name);
    ~OutputStream();  // does not flush: an unfinished stream is abandoned

    // Throws BrokenPipe when the reader has gone away, CliError on other failures.
    void write(const std::uint8_t* data, std::size_t size);
    void write(const std::string& text) { write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }
    void flush();

    std::uint64_t offset() const { return offset_ + buffer_.size(); }

private:
    void writeAll(const std::uint8_t* data, std::size_t size);

    int fd_;
    std::string name_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t offset_ = 0;  // bytes handed to the system
};

}  // namespace zidizaz::cli
