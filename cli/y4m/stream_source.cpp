// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m/stream_source.h"

#include "cli/process/diagnostics.h"
#include "cli/y4m/y4m_reader.h"

namespace zidizaz::cli {

// Pairs a reader with the codec that fits its frames, and estimates how many frames an input
// holds. For YUV4MPEG2 the reader must come first, because the codec, the range and the header
// sizes are taken from the header it has read; a raw stream takes its geometry from the given
// size. The estimate divides the bytes left by the length of a frame and rounds down, so a partial
// frame at the end is not counted.
std::int64_t StreamSource::estimateFrames(std::uint64_t streamBytes, std::int64_t framesRead,
                                          std::uint64_t frameBytesRead) const {
    // Without this the unsigned subtraction below would wrap round to a huge count when more has
    // been read than streamBytes says.
    if (streamBytes < headerBytes + frameBytesRead) return framesRead;
    const std::uint64_t left = streamBytes - headerBytes - frameBytesRead;
    // Before the first frame, 8-bit 4:2:0 at 720x576 gives 6 + 622080 = 622086 bytes a frame, so
    // 6220860 bytes after the stream header count as 10 frames.
    const std::uint64_t perFrame = framesRead > 0 ? frameBytesRead / static_cast<std::uint64_t>(framesRead)
                                                  : frameHeaderBytes + codec->payloadBytes();
    if (perFrame == 0) return framesRead;
    return framesRead + static_cast<std::int64_t>(left / perFrame);
}

std::string interlacedStreamWarning(const StreamHeader& header) {
    // An unknown value, '?', gives no warning either, since interlaced() accepts only t, b and m.
    if (!header.interlaced()) return "";
    return std::string("the stream is interlaced (I") + header.interlacing +
           "); its frames are filtered as whole frames, both fields together";
}

StreamSource openRawYcSource(InputStream& input, RawYcSize size) {
    // streamHeader stays unset and both header sizes stay 0, so the first estimate divides by the
    // payload alone.
    StreamSource source;
    source.reader = std::make_unique<RawYcReader>(input, size);
    source.codec = std::make_unique<RawYcFrameCodec>(size);
    return source;
}

StreamSource openStreamSource(InputStream& input, const std::optional<RawYcSize>& rawYc) {
    return rawYc ? openRawYcSource(input, *rawYc) : openY4mSource(input);
}

StreamSource openY4mSource(InputStream& input) {
    StreamSource source;
    auto reader = std::make_unique<Y4mReader>(input);
    const StreamHeader& header = reader->header();
    if (header.format.bitDepth > 12) {
        warn("C" + header.colourSpace +
             ": 16-bit samples are reduced to the 12-bit scale of the working format; the output keeps 16-bit "
             "codes but not their lowest bits, even where nothing is filtered");
    }
    if (header.interlaced()) warn(interlacedStreamWarning(header));
    source.codec = std::make_unique<Y4mFrameCodec>(header.format);
    source.range = header.format.range;
    source.streamHeader = header.line;
    source.headerBytes = reader->headerBytes();
    // sizeof counts the terminating null, hence the 1 taken off: 6 bytes.
    source.frameHeaderBytes = sizeof "FRAME\n" - 1;
    // Moved last, because reader is null afterwards and the lines above still use it.
    source.reader = std::move(reader);
    return source;
}

}  // namespace zidizaz::cli
