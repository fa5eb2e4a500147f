// SPDX-License-Identifier: BSD-2-Clause
#include "api/filter_context.h"

#include <algorithm>

#include "common/cpu_features.h"
#include "engine/frame_driver.h"
#include "threads/parallel_frame_driver.h"
#include "planar/planar_conversion.h"
#include "planar/planar_copy.h"

namespace zidizaz {

// The body runs after level_ and pool_ are set up, which reserve() relies on: it hands bands_ the
// resolved level and the pool's thread count. Both maximum sides start at 0, so any positive side
// here makes the first reserve() grow the parts.
FilterContext::FilterContext(std::int32_t maxWidth, std::int32_t maxHeight, int threads, InstructionSet level)
    : level_(resolveInstructionSet(level)), pool_(threads) {
    reserve(maxWidth, maxHeight);
}

// The sides grow separately: with 1920x1080 held, a request for 1000x2000 asks for 1920x2000. The
// new sides are stored only once both parts have grown, so fits() does not admit a size that a
// failed call left without room.
void FilterContext::reserve(std::int32_t width, std::int32_t height) {
    const std::int32_t newWidth = std::max(maxWidth_, width);
    const std::int32_t newHeight = std::max(maxHeight_, height);
    if (newWidth == maxWidth_ && newHeight == maxHeight_) return;
    // Each part is whole after a failure, and larger parts only take more
    // frames, so a failure leaves the context as usable as it was.
    workFrames_.reserve(newWidth, newHeight);
    bands_.reserve(newWidth, newHeight, pool_.threadCount(), level_);
    maxWidth_ = newWidth;
    maxHeight_ = newHeight;
}

void FilterContext::filterYc(const YcPixel* source, YcPixel* destination, const FrameShape& shape,
                             const Settings& settings) {
    if (pool_.threadCount() == 1) {
        filterFrame(source, destination, shape, settings, workFrames_.context(), level_);
    } else {
        filterFrameParallel(pool_, source, destination, shape, settings, workFrames_.context(), level_);
    }
}

void FilterContext::filterPlanar(const PlanarFrame* sources, const PlanarFrame* destinations, std::int32_t count,
                                 const Settings& settings) {
    // Has to precede the read of sources[0], as an empty batch need not have a first frame.
    if (count <= 0) return;
    if (isIdentity(settings) && roundTripIsCopy(sources[0].format)) {
        for (std::int32_t i = 0; i < count; ++i) {
            pool_.parallelFor(rowGroupCount(sources[i].format), [&](std::int32_t first, std::int32_t end) {
                copyRowGroups(sources[i], destinations[i], first, end);
            });
        }
        return;
    }
    bands_.filter(pool_, sources, destinations, count, settings);
}

}  // namespace zidizaz
