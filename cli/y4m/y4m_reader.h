// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Reads a YUV4MPEG2 stream: the stream header on construction, then one
// frame (header line and picture bytes) at a time.

#include <optional>

#include "cli/io/byte_stream.h"
#include "cli/y4m/raw_frame.h"
#include "cli/y4m/y4m_header.h"

namespace zidizaz::cli {

class Y4mReader : public FrameReader {
public:
    // Reads and checks the stream header; throws CliError.
    explicit Y4mReader(InputStream& input);

    const StreamHeader& header() const { return header_; }
    // Bytes of the stream header including its '\n'.
    std::uint64_t headerBytes() const { return headerBytes_; }

    bool readFrame(RawFrame& frame) override;
    // Reads the next frame's header and passes over its picture bytes, which
    // start at the returned byte offset; nothing at the end of the stream.
    // Throws CliError as readFrame does.
    std::optional<std::uint64_t> skipFrame();
    std::int64_t framesRead() const override { return framesRead_; }

private:
    // Reads and checks a "FRAME" line into `line`; false at the end of the stream.
    bool readFrameHeader(std::string& line);

    InputStream& input_;
    StreamHeader header_;
    std::uint64_t headerBytes_ = 0;
    std::int64_t framesRead_ = 0;
};

// "frame N is truncated: ..." for `got` of `size` picture bytes from byte offset `start`.
std::string truncatedFrameMessage(std::int64_t frameIndex, std::uint64_t size, std::uint64_t start, std::uint64_t got);

// Reads exactly payload.size() bytes of frame `frameIndex`; throws CliError
// saying where the data ends when the stream is cut short.
void readFramePayload(InputStream& input, std::vector<std::uint8_t>& payload, std::int64_t frameIndex);

}  // namespace zidizaz::cli
