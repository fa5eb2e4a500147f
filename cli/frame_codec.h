#pragma once
// Turns a frame's stream bytes into the engine's YcPixel frame and back: for
// YUV4MPEG2 the sample conversion, for raw YcPixel streams a plain unpacking.
//
// A frame converts in row groups (the rows one chroma row covers), which are
// independent of each other, so a frame may be converted on several threads;
// any split of [0, rowGroupCount()) gives the whole-frame result.

#include <cstdint>

#include "cli/picture_format.h"
#include "cli/raw_yc_io.h"
#include "common/yc_pixel.h"

namespace zidizaz::cli {

class FrameCodec {
public:
    virtual ~FrameCodec() = default;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    virtual std::size_t payloadBytes() const = 0;
    virtual std::int32_t rowGroupCount() const = 0;
    // `frame` has width() x height() pixels, stride width().
    virtual void decodeRowGroups(const std::uint8_t* payload, YcPixel* frame, std::int32_t firstGroup,
                                 std::int32_t endGroup) const = 0;
    virtual void encodeRowGroups(const YcPixel* frame, std::uint8_t* payload, std::int32_t firstGroup,
                                 std::int32_t endGroup) const = 0;

    void decode(const std::uint8_t* payload, YcPixel* frame) const { decodeRowGroups(payload, frame, 0, rowGroupCount()); }
    void encode(const YcPixel* frame, std::uint8_t* payload) const { encodeRowGroups(frame, payload, 0, rowGroupCount()); }
};

class Y4mFrameCodec : public FrameCodec {
public:
    explicit Y4mFrameCodec(const PictureFormat& format) : format_(format) {}
    std::int32_t width() const override { return format_.width; }
    std::int32_t height() const override { return format_.height; }
    std::size_t payloadBytes() const override { return format_.frameBytes(); }
    std::int32_t rowGroupCount() const override;
    void decodeRowGroups(const std::uint8_t* payload, YcPixel* frame, std::int32_t firstGroup,
                         std::int32_t endGroup) const override;
    void encodeRowGroups(const YcPixel* frame, std::uint8_t* payload, std::int32_t firstGroup,
                         std::int32_t endGroup) const override;

private:
    PictureFormat format_;
};

class RawYcFrameCodec : public FrameCodec {
public:
    explicit RawYcFrameCodec(RawYcSize size) : size_(size) {}
    std::int32_t width() const override { return size_.width; }
    std::int32_t height() const override { return size_.height; }
    std::size_t payloadBytes() const override { return size_.frameBytes(); }
    std::int32_t rowGroupCount() const override { return size_.height; }
    void decodeRowGroups(const std::uint8_t* payload, YcPixel* frame, std::int32_t firstGroup,
                         std::int32_t endGroup) const override;
    void encodeRowGroups(const YcPixel* frame, std::uint8_t* payload, std::int32_t firstGroup,
                         std::int32_t endGroup) const override;

private:
    RawYcSize size_;
};

}  // namespace zidizaz::cli
