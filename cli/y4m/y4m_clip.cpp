// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m/y4m_clip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "cli/io/byte_stream.h"
#include "cli/base/cli_error.h"
#include "cli/y4m/stream_source.h"
#include "cli/y4m/y4m_reader.h"

namespace zidizaz::cli {

// Indexes a YUV4MPEG2 file once so that its frames can be read in any order. The constructor
// passes over the whole stream, noting where the picture bytes of each frame start, and fills the
// description from the stream header; readFrame() then goes straight to a noted offset. Because
// pread() takes its own offset, it neither uses nor moves the position the first pass left behind.
Y4mClip::Y4mClip(const std::string& path) : file_(path) {
    struct stat status {};
    // A failed fstat() is reported in the same words as a pipe or a device, and before anything
    // has been read.
    if (::fstat(file_.fd(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw UsageError("tune needs a YUV4MPEG2 file: " + file_.name() +
                         " is no regular file, and its frames could not be read in any order");
    }
    InputStream input(file_.fd(), file_.name());
    StreamSource source = openStreamSource(input, std::nullopt);
    // The cast holds because nullopt makes openStreamSource() take its YUV4MPEG2 branch, whose
    // reader is a Y4mReader; with any other reader it would be undefined behaviour.
    auto& reader = static_cast<Y4mReader&>(*source.reader);
    while (const std::optional<std::uint64_t> offset = reader.skipFrame()) payloadOffsets_.push_back(*offset);
    if (payloadOffsets_.empty()) throw CliError(file_.name() + " has no frames: the stream ends after its header");

    const PictureFormat& format = reader.header().format;
    description_.path = path;
    description_.colourSpace = reader.header().colourSpace;
    description_.width = format.width;
    description_.height = format.height;
    description_.chroma = format.chroma;
    description_.bitDepth = format.bitDepth;
    description_.range = format.range;
    description_.frames = static_cast<std::int64_t>(payloadOffsets_.size());
    tune::setSampleAspect(description_, reader.header().sampleAspectWidth, reader.header().sampleAspectHeight);
    // (Warned of already, by openStreamSource.)
    description_.interlacing = interlacedStreamWarning(reader.header());
}

void Y4mClip::readFrame(std::int64_t index, std::vector<std::uint8_t>& payload) {
    payload.resize(description_.payloadBytes());
    std::size_t done = 0;
    // at() throws std::out_of_range for an index past the last frame; a negative index turns into
    // a huge unsigned one and ends the same way.
    const std::uint64_t start = payloadOffsets_.at(static_cast<std::size_t>(index));
    while (done < payload.size()) {
        // pread() may return less than was asked for, so the loop carries on from done: after 4096
        // of 622080 bytes, the next call asks for 617984 bytes at start + 4096.
        const ssize_t got = ::pread(file_.fd(), payload.data() + done, payload.size() - done,
                                    static_cast<off_t>(start + done));
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            // Zero means the end of the file; done would not grow any more, so without the throw
            // the loop would never end.
            throw std::runtime_error("cannot read frame " + std::to_string(index) + " of " + file_.name() +
                                     ": the file has been cut short since zidizaz tune opened it");
        } else if (errno != EINTR) {
            // A call interrupted by a signal (EINTR) skips this and is tried again with done
            // unchanged.
            throw std::runtime_error("cannot read frame " + std::to_string(index) + " of " + file_.name() + ": " +
                                     std::strerror(errno));
        }
    }
}

}  // namespace zidizaz::cli
