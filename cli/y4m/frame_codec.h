// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What a frame's stream bytes are to the library: for YUV4MPEG2 a planar
// picture packed back to back (filtered straight from and into the stream's
// bytes), for raw YcPixel streams the engine's own pixels, unpacked.

#include <cstdint>
#include <optional>

#include "cli/y4m/picture_format.h"
#include "cli/y4m/raw_yc_io.h"
#include "zidizaz/zidizaz.h"

namespace zidizaz::cli {

class FrameCodec {
public:
    virtual ~FrameCodec() = default;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    virtual std::size_t payloadBytes() const = 0;
    // The planar picture a payload holds; none for raw YcPixel streams.
    virtual std::optional<PictureFormat> planarFormat() const = 0;
    // `frame` has width() x height() pixels, stride width().
    virtual void decode(const std::uint8_t* payload, zidizaz_yc_pixel* frame) const = 0;
    virtual void encode(const zidizaz_yc_pixel* frame, std::uint8_t* payload) const = 0;
};

class Y4mFrameCodec : public FrameCodec {
public:
    explicit Y4mFrameCodec(const PictureFormat& format) : format_(format) {}
    std::int32_t width() const override { return format_.width; }
    std::int32_t height() const override { return format_.height; }
    std::size_t payloadBytes() const override { return format_.frameBytes(); }
    std::optional<PictureFormat> planarFormat() const override { return format_; }
    void decode(const std::uint8_t* payload, zidizaz_yc_pixel* frame) const override;
    void encode(const zidizaz_yc_pixel* frame, std::uint8_t* payload) const override;

private:
    PictureFormat format_;
};

class RawYcFrameCodec : public FrameCodec {
public:
    explicit RawYcFrameCodec(RawYcSize size) : size_(size) {}
    std::int32_t width() const override { return size_.width; }
    std::int32_t height() const override { return size_.height; }
    std::size_t payloadBytes() const override { return size_.frameBytes(); }
    std::optional<PictureFormat> planarFormat() const override { return std::nullopt; }
    void decode(const std::uint8_t* payload, zidizaz_yc_pixel* frame) const override;
    void encode(const zidizaz_yc_pixel* frame, std::uint8_t* payload) const override;

private:
    RawYcSize size_;
};

}  // namespace zidizaz::cli
