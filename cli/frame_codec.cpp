#include "cli/frame_codec.h"

#include "cli/sample_conversion.h"

namespace zidizaz::cli {

void Y4mFrameCodec::decode(const std::uint8_t* payload, YcPixel* frame) const { decodeFrame(format_, payload, frame); }

void Y4mFrameCodec::encode(const YcPixel* frame, std::uint8_t* payload) const { encodeFrame(format_, frame, payload); }

void RawYcFrameCodec::decode(const std::uint8_t* payload, YcPixel* frame) const {
    unpackYcPixels(payload, static_cast<std::size_t>(size_.width) * size_.height, frame);
}

void RawYcFrameCodec::encode(const YcPixel* frame, std::uint8_t* payload) const {
    packYcPixels(frame, static_cast<std::size_t>(size_.width) * size_.height, payload);
}

}  // namespace zidizaz::cli
