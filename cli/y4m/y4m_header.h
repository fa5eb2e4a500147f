// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The YUV4MPEG2 stream header ("YUV4MPEG2 W720 H576 F25:1 Ip A16:15 C420jpeg
// XCOLORRANGE=LIMITED") and frame header ("FRAME", optionally followed by
// parameters). The command writes both lines out exactly as they came in, so
// every parameter it does not interpret (F, A, X...) is kept unchanged.

#include <cstdint>
#include <string>

#include "cli/y4m/picture_format.h"

namespace zidizaz::cli {

inline constexpr char kStreamMagic[] = "YUV4MPEG2";
inline constexpr char kFrameMagic[] = "FRAME";
// Longer header lines are taken for a damaged stream.
inline constexpr std::size_t kMaxHeaderLine = 1 << 16;

struct StreamHeader {
    std::string line;         // the header as read, without its '\n'
    PictureFormat format;
    std::string colourSpace;  // the C value, "420jpeg" when the header has none
    char interlacing = 'p';   // the I value: p, t, b, m or ?
    bool interlaced() const { return interlacing == 't' || interlacing == 'b' || interlacing == 'm'; }
    // The A value, the shape of a pixel (A16:15); 0:0, unknown, where the
    // header has none or one that is no pair of whole numbers. Only shown
    // (by the tuner), never checked: the command writes A out as it came.
    std::int64_t sampleAspectWidth = 0;
    std::int64_t sampleAspectHeight = 0;
};

// Parses a header line (without '\n') that starts at `offset` in the stream.
// Throws CliError naming the field and its byte offset.
StreamHeader parseStreamHeader(const std::string& line, std::uint64_t offset);

// Checks a frame header line; throws CliError naming the frame and offset.
void checkFrameHeader(const std::string& line, std::int64_t frameIndex, std::uint64_t offset);

// The C values the command reads, for messages and --help.
std::string supportedColourSpaces();

}  // namespace zidizaz::cli
