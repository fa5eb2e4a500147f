#include "cli/input/frame_codec.h"

#include <bit>

#include "engine/planar_conversion.h"

namespace zidizaz::cli {

// YUV4MPEG2 stores samples above 8 bits as little-endian words; the library
// reads words in the machine's byte order.
static_assert(std::endian::native == std::endian::little, "streams of more than 8 bits would need their bytes swapped");

void Y4mFrameCodec::decode(const std::uint8_t* payload, YcPixel* frame) const { decodeFrame(format_, payload, frame); }

void Y4mFrameCodec::encode(const YcPixel* frame, std::uint8_t* payload) const { encodeFrame(format_, frame, payload); }

void RawYcFrameCodec::decode(const std::uint8_t* payload, YcPixel* frame) const {
    unpackYcPixels(payload, static_cast<std::size_t>(size_.width) * size_.height, frame);
}

void RawYcFrameCodec::encode(const YcPixel* frame, std::uint8_t* payload) const {
    packYcPixels(frame, static_cast<std::size_t>(size_.width) * size_.height, payload);
}

}  // namespace zidizaz::cli
