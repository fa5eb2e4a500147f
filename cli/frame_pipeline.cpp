#include "cli/frame_pipeline.h"

#include "plugin/frame_driver.h"

namespace zidizaz::cli {

FramePipeline::FramePipeline(const FrameCodec& codec, const Settings& settings)
    : codec_(codec),
      settings_(settings),
      workFrames_(codec.width(), codec.height()),
      source_(static_cast<std::size_t>(codec.width()) * codec.height()),
      destination_(source_.size()) {}

void FramePipeline::decode(const RawFrame& input) { codec_.decode(input.payload.data(), source_.data()); }

void FramePipeline::filterDecoded(const Settings& settings) {
    const FrameShape shape{codec_.width(), codec_.height(), codec_.width()};
    filterFrame(source_.data(), destination_.data(), shape, settings, workFrames_.context());
}

void FramePipeline::filter(const RawFrame& input, RawFrame& output) {
    decode(input);
    filterDecoded(settings_);
    output.header = input.header;
    output.payload.resize(codec_.payloadBytes());
    codec_.encode(destination_.data(), output.payload.data());
}

}  // namespace zidizaz::cli
