// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// One frame as it travels through the command: its header line (a YUV4MPEG2
// "FRAME..." line without '\n'; empty for raw YcPixel streams) and its bytes.
// A frame that is not filtered is written back from exactly these bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace zidizaz::cli {

struct RawFrame {
    std::string header;
    std::vector<std::uint8_t> payload;
};

class FrameReader {
public:
    virtual ~FrameReader() = default;
    // Reads the next frame; false at the end of the stream. Throws CliError
    // for a damaged or truncated frame.
    virtual bool readFrame(RawFrame& frame) = 0;
    // Frames read so far: the index of the next frame.
    virtual std::int64_t framesRead() const = 0;
};

}  // namespace zidizaz::cli
