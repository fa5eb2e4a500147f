// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m/frame_codec.h"

#include "zidizaz/zidizaz.hpp"

namespace zidizaz::cli {

// Converts one frame between its stream bytes and the engine's pixels, either through the
// library's planar conversion or by unpacking the raw 16-bit components. No buffer length is
// checked here: a caller must supply payloadBytes() bytes and width() x height() pixels, with rows
// width() apart.
void Y4mFrameCodec::decode(const std::uint8_t* payload, zidizaz_yc_pixel* frame) const {
    const zidizaz_planar_frame planes = format_.planesOf(payload);
    throwOnError(zidizaz_planar_to_yc(&planes, frame, format_.width));
}

// planesOf() takes read-only bytes, but here its planes are the destination, so this relies on
// payload being writable memory.
void Y4mFrameCodec::encode(const zidizaz_yc_pixel* frame, std::uint8_t* payload) const {
    const zidizaz_planar_frame planes = format_.planesOf(payload);
    throwOnError(zidizaz_yc_to_planar(frame, format_.width, &planes));
}

void RawYcFrameCodec::decode(const std::uint8_t* payload, zidizaz_yc_pixel* frame) const {
    unpackYcPixels(payload, static_cast<std::size_t>(size_.width) * size_.height, frame);
}

void RawYcFrameCodec::encode(const zidizaz_yc_pixel* frame, std::uint8_t* payload) const {
    packYcPixels(frame, static_cast<std::size_t>(size_.width) * size_.height, payload);
}

}  // namespace zidizaz::cli
