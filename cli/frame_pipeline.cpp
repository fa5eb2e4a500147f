/*
 * Runs a frame through decoding, filtering and encoding, each step finishing on the pool before
 * the next starts. The steps hand over through `source_` and `destination_`, so one pipeline
 * handles one frame at a time.
 */
#include "cli/frame_pipeline.h"

#include "engine/parallel_frame_driver.h"

namespace zidizaz::cli {

// The codec and pool are held by reference and must outlive the pipeline. `destination_` takes its
// size from `source_`, which must therefore stay declared before it.
FramePipeline::FramePipeline(const FrameCodec& codec, const Settings& settings, ThreadPool& pool)
    : codec_(codec),
      settings_(settings),
      pool_(pool),
      workFrames_(codec.width(), codec.height()),
      source_(static_cast<std::size_t>(codec.width()) * codec.height()),
      destination_(source_.size()) {}

void FramePipeline::decode(const RawFrame& input) {
    pool_.parallelFor(codec_.rowGroupCount(), [&](std::int32_t first, std::int32_t end) {
        codec_.decodeRowGroups(input.payload.data(), source_.data(), first, end);
    });
}

void FramePipeline::filterDecoded(const Settings& settings) {
    const FrameShape shape{codec_.width(), codec_.height(), codec_.width()};
    filterFrameParallel(pool_, source_.data(), destination_.data(), shape, settings, workFrames_.context());
}

void FramePipeline::filter(const RawFrame& input, RawFrame& output) {
    decode(input);
    filterDecoded(settings_);
    output.header = input.header;
    // Sized before the threads start, as they write into this storage at once.
    output.payload.resize(codec_.payloadBytes());
    pool_.parallelFor(codec_.rowGroupCount(), [&](std::int32_t first, std::int32_t end) {
        codec_.encodeRowGroups(destination_.data(), output.payload.data(), first, end);
    });
}

}  // namespace zidizaz::cli
