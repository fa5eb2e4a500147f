/*
 * Implements the parts of the two codecs that need more than their stored format or size. The
 * YUV4MPEG2 codec hands its row-group calls to the free functions of the sample conversion, while
 * the raw codec turns a group range into a pixel range.
 */
#include "cli/frame_codec.h"

#include "cli/sample_conversion.h"

namespace zidizaz::cli {

// The `cli::` prefix is needed: unqualified, the name would find this member first.
std::int32_t Y4mFrameCodec::rowGroupCount() const { return cli::rowGroupCount(format_); }

void Y4mFrameCodec::decodeRowGroups(const std::uint8_t* payload, YcPixel* frame, std::int32_t firstGroup,
                                    std::int32_t endGroup) const {
    cli::decodeRowGroups(format_, payload, frame, firstGroup, endGroup);
}

void Y4mFrameCodec::encodeRowGroups(const YcPixel* frame, std::uint8_t* payload, std::int32_t firstGroup,
                                    std::int32_t endGroup) const {
    cli::encodeRowGroups(format_, frame, payload, firstGroup, endGroup);
}

void RawYcFrameCodec::decodeRowGroups(const std::uint8_t* payload, YcPixel* frame, std::int32_t firstGroup,
                                      std::int32_t endGroup) const {
    // A raw row group is one row. With width 4, groups [2, 5) start at pixel 8 and cover 12
    // pixels.
    const std::size_t first = static_cast<std::size_t>(firstGroup) * size_.width;
    const std::size_t count = static_cast<std::size_t>(endGroup - firstGroup) * size_.width;
    unpackYcPixels(payload + first * kRawYcPixelBytes, count, frame + first);
}

void RawYcFrameCodec::encodeRowGroups(const YcPixel* frame, std::uint8_t* payload, std::int32_t firstGroup,
                                      std::int32_t endGroup) const {
    const std::size_t first = static_cast<std::size_t>(firstGroup) * size_.width;
    const std::size_t count = static_cast<std::size_t>(endGroup - firstGroup) * size_.width;
    packYcPixels(frame + first, count, payload + first * kRawYcPixelBytes);
}

}  // namespace zidizaz::cli
