// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m/y4m_reader.h"

#include <cstring>
#include <string_view>

#include "cli/base/cli_error.h"
#include "cli/base/message_text.h"

namespace zidizaz::cli {
namespace {

// Consumes a YUV4MPEG2 stream strictly forward from an InputStream. The constructor takes the
// stream header, whose format fixes the picture size of every frame; after that, each readFrame or
// skipFrame call takes one "FRAME" line and that many bytes. Both go through readFrameHeader, and
// framesRead_ serves as the index of the current frame in error messages.
std::string printable(const std::uint8_t* bytes, std::size_t size) {
    return escapedForMessage(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

}  // namespace

Y4mReader::Y4mReader(InputStream& input) : input_(input) {
    const std::size_t magicLength = std::strlen(kStreamMagic);
    std::uint8_t magic[sizeof kStreamMagic] = {};
    const std::uint64_t start = input_.offset();
    const std::size_t got = input_.read(magic, magicLength);
    if (got == 0) throw CliError(input_.name() + " is empty: no YUV4MPEG2 stream header");
    // The length test comes first, so a short read is rejected without comparing bytes that were
    // not read.
    if (got < magicLength || std::memcmp(magic, kStreamMagic, magicLength) != 0) {
        throw CliError(input_.name() + " is not a YUV4MPEG2 stream: it starts with \"" + printable(magic, got) +
                       "\" instead of \"YUV4MPEG2 \"; decode it to one first, e.g. "
                       "ffmpeg -i INPUT -f yuv4mpegpipe - | zidizaz");
    }
    std::string rest;
    if (!input_.readLine(rest, kMaxHeaderLine, "the YUV4MPEG2 stream header", start)) {
        throw CliError("the YUV4MPEG2 stream header at byte offset 0 is cut short: the stream ends before its end of line");
    }
    // The magic has already been consumed, so it is put back in front of the rest for the parser
    // to see the whole line.
    header_ = parseStreamHeader(kStreamMagic + rest, start);
    headerBytes_ = input_.offset() - start;
}

bool Y4mReader::readFrame(RawFrame& frame) {
    if (!readFrameHeader(frame.header)) return false;
    frame.payload.resize(header_.format.frameBytes());
    readFramePayload(input_, frame.payload, framesRead_);
    // Counted only once the payload is complete, so a frame that throws is not included in
    // framesRead().
    ++framesRead_;
    return true;
}

std::optional<std::uint64_t> Y4mReader::skipFrame() {
    std::string line;
    if (!readFrameHeader(line)) return std::nullopt;
    // Taken after the header line, so it is the offset of the first picture byte.
    const std::uint64_t start = input_.offset();
    const std::uint64_t size = header_.format.frameBytes();
    const std::uint64_t got = input_.skip(size);
    if (got < size) throw TruncatedInput(truncatedFrameMessage(framesRead_, size, start, got));
    ++framesRead_;
    return start;
}

bool Y4mReader::readFrameHeader(std::string& line) {
    const std::size_t magicLength = std::strlen(kFrameMagic);
    std::uint8_t magic[sizeof kFrameMagic] = {};
    const std::uint64_t start = input_.offset();
    const std::size_t got = input_.read(magic, magicLength);
    // Only a stream that ends exactly between two frames counts as a normal end.
    if (got == 0) return false;
    // Ending after "FRA" is a truncated header, while ending after "XY" does not match the prefix
    // and falls through to the CliError below.
    if (got < magicLength && std::memcmp(magic, kFrameMagic, got) == 0) {
        throw TruncatedInput("frame " + std::to_string(framesRead_) + " (byte offset " + std::to_string(start) +
                             ") is truncated: the stream ends inside its \"FRAME\" header");
    }
    if (got < magicLength || std::memcmp(magic, kFrameMagic, magicLength) != 0) {
        throw CliError("frame " + std::to_string(framesRead_) + " (byte offset " + std::to_string(start) +
                       "): expected a \"FRAME\" header, found \"" + printable(magic, got) + "\"" +
                       (framesRead_ > 0 ? "; the frames before it may not match the size in the stream header" : ""));
    }
    std::string rest;
    if (!input_.readLine(rest, kMaxHeaderLine, "the header of frame " + std::to_string(framesRead_), start)) {
        throw TruncatedInput("frame " + std::to_string(framesRead_) + " (byte offset " + std::to_string(start) +
                             ") is truncated: the stream ends inside its \"FRAME\" header");
    }
    line = kFrameMagic + rest;
    checkFrameHeader(line, framesRead_, start);
    return true;
}

// With size 100, start 50 and got 30, the message puts the end of the stream at byte offset 80.
std::string truncatedFrameMessage(std::int64_t frameIndex, std::uint64_t size, std::uint64_t start, std::uint64_t got) {
    return "frame " + std::to_string(frameIndex) + " is truncated: its " + std::to_string(size) +
           " bytes of picture data start at byte offset " + std::to_string(start) + ", but the stream ends after " +
           std::to_string(got) + " of them (at byte offset " + std::to_string(start + got) + ")";
}

void readFramePayload(InputStream& input, std::vector<std::uint8_t>& payload, std::int64_t frameIndex) {
    // Must be read before the data, since reading moves the offset.
    const std::uint64_t start = input.offset();
    const std::size_t got = input.read(payload.data(), payload.size());
    if (got < payload.size()) throw TruncatedInput(truncatedFrameMessage(frameIndex, payload.size(), start, got));
}

}  // namespace zidizaz::cli
