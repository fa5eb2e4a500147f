// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Raw YcPixel streams (--raw-yc WxH): frames of width x height pixels, 6 bytes
// a pixel (y, cb, cr, each a signed 16-bit little-endian value), row after row,
// no headers. Frames go through the engine exactly as the host hands them over.

#include <cstdint>
#include <string_view>

#include "cli/io/byte_stream.h"
#include "cli/y4m/raw_frame.h"
#include "zidizaz/zidizaz.h"

namespace zidizaz::cli {

inline constexpr std::size_t kRawYcPixelBytes = 6;

struct RawYcSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t frameBytes() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kRawYcPixelBytes;
    }
};

// Parses "WIDTHxHEIGHT"; throws UsageError or, for a size beyond the limit, CliError.
RawYcSize parseRawYcSize(std::string_view text);

void unpackYcPixels(const std::uint8_t* bytes, std::size_t count, zidizaz_yc_pixel* pixels);
void packYcPixels(const zidizaz_yc_pixel* pixels, std::size_t count, std::uint8_t* bytes);

class RawYcReader : public FrameReader {
public:
    RawYcReader(InputStream& input, RawYcSize size) : input_(input), size_(size) {}

    bool readFrame(RawFrame& frame) override;
    std::int64_t framesRead() const override { return framesRead_; }

private:
    InputStream& input_;
    RawYcSize size_;
    std::int64_t framesRead_ = 0;
};

}  // namespace zidizaz::cli
