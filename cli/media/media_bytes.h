// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Where the bytes of a container come from, for the FFmpeg libraries to
// read through: the command's input descriptor (a file, or a pipe with the
// bytes already taken to recognise the stream put back in front), or a
// buffer in memory (the fuzz target).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zidizaz::cli {

class MediaBytes {
public:
    virtual ~MediaBytes() = default;
    // Up to `size` bytes: the count read, 0 at the end, or a negative
    // AVERROR code (AVERROR_EXIT when a wake descriptor ended the wait).
    virtual int read(std::uint8_t* data, int size) = 0;
    // Moves to byte `offset` (of the container, from its first byte) and
    // returns it, or a negative AVERROR code; only where seekable().
    virtual std::int64_t seek(std::int64_t offset) = 0;
    // The container's size in bytes, if known: as it was when it was opened.
    virtual std::int64_t size() const = 0;
    // Whether the file has become shorter since it was opened (cut while it
    // was read).
    virtual bool shrank() const { return false; }
    virtual bool seekable() const = 0;
    // Descriptors that end a wait for input when one becomes readable.
    virtual void setWakeDescriptors(std::vector<int> fds) { (void)fds; }

    // What the libraries' seek callback answers for these bytes: `whence` as
    // they give it (SEEK_SET, SEEK_END or AVSEEK_SIZE, with or without
    // AVSEEK_FORCE); the position or size, or a negative AVERROR code.
    std::int64_t seekAsAsked(std::int64_t offset, int whence);
};

// Reads descriptor `fd` from where it stands. `alreadyRead` are the bytes
// taken from a pipe before (handed out first); `wakeFds` end a read waiting
// on a pipe or terminal when one becomes readable (Ctrl-C, a cancelled run).
std::unique_ptr<MediaBytes> descriptorBytes(int fd, std::vector<std::uint8_t> alreadyRead = {},
                                            std::vector<int> wakeFds = {});
// The bytes must outlive the result.
std::unique_ptr<MediaBytes> memoryBytes(const std::uint8_t* data, std::size_t size);

}  // namespace zidizaz::cli
