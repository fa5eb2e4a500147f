// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Writes the output stream: the YUV4MPEG2 stream header, then each frame as
// its header line (when it has one) and its bytes.

#include <string>

#include "cli/io/byte_stream.h"
#include "cli/y4m/raw_frame.h"

namespace zidizaz::cli {

class FrameWriter {
public:
    explicit FrameWriter(OutputStream& output) : output_(output) {}

    void writeStreamHeader(const std::string& line);
    void writeFrame(const RawFrame& frame);

private:
    OutputStream& output_;
};

}  // namespace zidizaz::cli
