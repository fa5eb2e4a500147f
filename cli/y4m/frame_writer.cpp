// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m/frame_writer.h"

namespace zidizaz::cli {

// Writes header lines with the newline they are held without, and payloads unchanged; a frame with
// an empty header gets no line at all, not even a newline.
void FrameWriter::writeStreamHeader(const std::string& line) { output_.write(line + "\n"); }

void FrameWriter::writeFrame(const RawFrame& frame) {
    if (!frame.header.empty()) output_.write(frame.header + "\n");
    output_.write(frame.payload.data(), frame.payload.size());
}

}  // namespace zidizaz::cli
