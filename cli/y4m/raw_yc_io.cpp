// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m/raw_yc_io.h"

#include <charconv>
#include <string>

#include "cli/base/cli_error.h"
#include "cli/y4m/picture_format.h"
#include "cli/y4m/y4m_reader.h"

namespace zidizaz::cli {
namespace {

// Reads the --raw-yc frame size and moves raw pixels between stream bytes and engine pixels, low
// byte first. The size is checked while it is parsed, and the reader takes its frame length from
// it. A number must start with a digit and be used up entirely, so signs and trailing characters
// fail, while 0 passes here and is refused by checkFrameSize().
bool parsePositive(std::string_view digits, std::int64_t& value) {
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
}

std::int16_t readInt16(const std::uint8_t* bytes) {
    // The bytes are joined as an unsigned word and only then given a sign: FF FF becomes 0xFFFF
    // and so -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

void writeInt16(std::uint8_t* bytes, std::int16_t value) {
    // Shifting the unsigned form just moves bits: -2 is 0xFFFE and is written as FE FF.
    const auto bits = static_cast<std::uint16_t>(value);
    bytes[0] = static_cast<std::uint8_t>(bits & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(bits >> 8);
}

}  // namespace

RawYcSize parseRawYcSize(std::string_view text) {
    // Splits at the first 'x'; in 720x576x2 the height part is then "576x2", which parsePositive()
    // refuses.
    const std::size_t cross = text.find('x');
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (cross == std::string_view::npos || !parsePositive(text.substr(0, cross), width) ||
        !parsePositive(text.substr(cross + 1), height)) {
        throw UsageError("--raw-yc: '" + std::string(text) + "' is not a frame size WIDTHxHEIGHT (e.g. 720x576)");
    }
    checkFrameSize(width, height, static_cast<double>(kRawYcPixelBytes), true, "--raw-yc " + std::string(text), kExitUsage);
    // The casts lose nothing, as checkFrameSize() has thrown for a side above 16384.
    return RawYcSize{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

void unpackYcPixels(const std::uint8_t* bytes, std::size_t count, zidizaz_yc_pixel* pixels) {
    for (std::size_t i = 0; i < count; ++i, bytes += kRawYcPixelBytes) {
        pixels[i] = zidizaz_yc_pixel{readInt16(bytes), readInt16(bytes + 2), readInt16(bytes + 4)};
    }
}

void packYcPixels(const zidizaz_yc_pixel* pixels, std::size_t count, std::uint8_t* bytes) {
    for (std::size_t i = 0; i < count; ++i, bytes += kRawYcPixelBytes) {
        writeInt16(bytes, pixels[i].y);
        writeInt16(bytes + 2, pixels[i].cb);
        writeInt16(bytes + 4, pixels[i].cr);
    }
}

bool RawYcReader::readFrame(RawFrame& frame) {
    if (input_.atEnd()) return false;
    frame.header.clear();
    frame.payload.resize(size_.frameBytes());
    readFramePayload(input_, frame.payload, framesRead_);
    // Raised only after the payload is read, so readFramePayload() is given the index of the
    // current frame, and a read that throws is not counted.
    ++framesRead_;
    return true;
}

}  // namespace zidizaz::cli
