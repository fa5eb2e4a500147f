#pragma once
// The journey of one selected frame through the command: stream bytes ->
// YcPixel frame -> filterFrame -> YcPixel frame -> stream bytes. It owns the
// frame buffers and the engine's work frames, sized once for the stream, so
// nothing is allocated per frame. Each step is spread over the threads of
// the pool it is given (a pool of one thread runs everything inline); the
// bits never depend on the number of threads.

#include <vector>

#include "cli/frame_codec.h"
#include "cli/raw_frame.h"
#include "common/settings.h"
#include "engine/thread_pool.h"
#include "engine/work_frames.h"

namespace zidizaz::cli {

class FramePipeline {
public:
    FramePipeline(const FrameCodec& codec, const Settings& settings, ThreadPool& pool);

    // Filters `input` into `output` (same header, filtered bytes).
    void filter(const RawFrame& input, RawFrame& output);

    // The steps on their own, for the snapshot: decode into source(), filter
    // source() into destination() with the given settings.
    void decode(const RawFrame& input);
    void filterDecoded(const Settings& settings);
    const std::vector<YcPixel>& source() const { return source_; }
    const std::vector<YcPixel>& destination() const { return destination_; }

private:
    const FrameCodec& codec_;
    Settings settings_;
    ThreadPool& pool_;
    SizedWorkFrames workFrames_;
    std::vector<YcPixel> source_;
    std::vector<YcPixel> destination_;
};

}  // namespace zidizaz::cli
