#pragma once
// Reads a YUV4MPEG2 stream: the stream header on construction, then one
// frame (header line and picture bytes) at a time.

#include "cli/byte_stream.h"
#include "cli/raw_frame.h"
#include "cli/y4m_header.h"

namespace zidizaz::cli {

class Y4mReader : public FrameReader {
public:
    // Reads and checks the stream header; throws CliError.
    explicit Y4mReader(InputStream& input);

    const StreamHeader& header() const { return header_; }
    // Bytes of the stream header including its '\n'.
    std::uint64_t headerBytes() const { return headerBytes_; }

    bool readFrame(RawFrame& frame) override;
    std::int64_t framesRead() const override { return framesRead_; }

private:
    InputStream& input_;
    StreamHeader header_;
    std::uint64_t headerBytes_ = 0;
    std::int64_t framesRead_ = 0;
};

// Reads exactly payload.size() bytes of frame `frameIndex`; throws CliError
// saying where the data ends when the stream is cut short.
void readFramePayload(InputStream& input, std::vector<std::uint8_t>& payload, std::int64_t frameIndex);

}  // namespace zidizaz::cli
