// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A filter as the library's users hold it: the work frames for frames up to a
// size, the YcPixel frames of the planar path, the threads and the
// instruction-set level, all made once and reused for every frame, so that
// nothing is allocated per frame. The bits never depend on the number of
// threads or the level.
//
// Frames handed in must fit (fits()) and be well formed; the public interface
// checks that, with a message for each fault, before it calls in.
//
// A planar frame is converted, filtered and converted back band by band
// (threads/band_pipeline.h), all threads at once; at settings that change
// nothing it is copied instead wherever the conversion gives every code back
// (planar/planar_copy.h).

#include <cstdint>

#include "common/frame_view.h"
#include "common/instruction_set.h"
#include "common/settings.h"
#include "threads/band_pipeline.h"
#include "planar/planar_format.h"
#include "threads/thread_pool.h"
#include "engine/work_frames.h"

namespace zidizaz {

class FilterContext {
public:
    // `threads` (at least 1) counts the calling thread. Throws std::bad_alloc,
    // or ThreadStartError when a thread cannot be started.
    FilterContext(std::int32_t maxWidth, std::int32_t maxHeight, int threads, InstructionSet level);

    // Grows (never shrinks) so that width x height frames fit. Throws
    // std::bad_alloc and then leaves the context as it was.
    void reserve(std::int32_t width, std::int32_t height);
    bool fits(std::int32_t width, std::int32_t height) const { return width <= maxWidth_ && height <= maxHeight_; }
    std::int32_t maxWidth() const { return maxWidth_; }
    std::int32_t maxHeight() const { return maxHeight_; }

    // The level the kernels run at: never Best, never one the machine lacks.
    InstructionSet level() const { return level_; }
    int threads() const { return pool_.threadCount(); }

    void filterYc(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const Settings& settings);
    // Both frames of the same format; the destination's planes are written
    // over the frame's area and nowhere else.
    void filterPlanar(const PlanarFrame& source, const PlanarFrame& destination, const Settings& settings) {
        filterPlanar(&source, &destination, 1, settings);
    }
    // sources[i] into destinations[i] for i < count, all of one format: the
    // same bits as one call a frame, with the next frame's bands started
    // while the last ones of the frame before finish.
    void filterPlanar(const PlanarFrame* sources, const PlanarFrame* destinations, std::int32_t count,
                      const Settings& settings);

private:
    InstructionSet level_;
    ThreadPool pool_;
    // Frames of YcPixel: the work frames. Planar frames: the band pipeline,
    // which keeps no residual and no destination frame. Pages of either that
    // a context never uses cost no memory.
    SizedWorkFrames workFrames_;
    BandPipeline bands_;
    std::int32_t maxWidth_ = 0;
    std::int32_t maxHeight_ = 0;
};

}  // namespace zidizaz
