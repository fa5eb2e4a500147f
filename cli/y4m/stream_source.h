// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Opens the frames of an input for reading: a YUV4MPEG2 stream (its header
// read and checked, warnings given) or a raw YcPixel stream, with the codec
// that turns its frames into YcPixel frames.

#include <memory>
#include <optional>
#include <string>

#include "cli/io/byte_stream.h"
#include "cli/y4m/frame_codec.h"
#include "cli/y4m/raw_frame.h"
#include "cli/y4m/raw_yc_io.h"
#include "cli/y4m/y4m_header.h"

namespace zidizaz::cli {

struct StreamSource {
    std::unique_ptr<FrameReader> reader;
    std::unique_ptr<FrameCodec> codec;
    std::optional<std::string> streamHeader;  // the YUV4MPEG2 header line to write out
    std::uint64_t headerBytes = 0;            // bytes before the first frame
    std::size_t frameHeaderBytes = 0;         // of a plain "FRAME\n" header
    zidizaz_range range = ZIDIZAZ_RANGE_LIMITED;  // of the stream's codes (raw YcPixel: the working scale)

    // Estimated frames in `streamBytes` bytes of input (header included),
    // once `framesRead` frames have taken `frameBytesRead` bytes (headers
    // and pictures): before the first frame, a plain "FRAME" header is
    // assumed; after it, frames are taken to be as long as they have been.
    std::int64_t estimateFrames(std::uint64_t streamBytes, std::int64_t framesRead = 0,
                                std::uint64_t frameBytesRead = 0) const;
};

StreamSource openY4mSource(InputStream& input);
StreamSource openRawYcSource(InputStream& input, RawYcSize size);
// The one --raw-yc names, else YUV4MPEG2.
StreamSource openStreamSource(InputStream& input, const std::optional<RawYcSize>& rawYc);

// What the command warns of a stream of interlaced pictures ("the stream is
// interlaced (It); its frames are filtered as whole frames, both fields
// together"); "" for a progressive one.
std::string interlacedStreamWarning(const StreamHeader& header);

}  // namespace zidizaz::cli
