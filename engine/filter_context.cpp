/*
 * Owns what a frame needs while it is filtered: the thread pool, the work frames and two pixel
 * buffers for the largest frame accepted. A YC frame goes straight to a frame driver, while a
 * planar one is decoded into the first buffer, filtered into the second and encoded from there.
 * Planar calls on one context share these buffers and must not overlap, and the caller checks that
 * a frame fits beforehand.
 */
#include "engine/filter_context.h"

#include <algorithm>
#include <cstddef>

#include "common/cpu_features.h"
#include "engine/frame_driver.h"
#include "engine/parallel_frame_driver.h"
#include "engine/planar_conversion.h"

namespace zidizaz {

FilterContext::FilterContext(std::int32_t maxWidth, std::int32_t maxHeight, int threads, InstructionSet level)
    : level_(resolveInstructionSet(level)), pool_(threads) {
    // The pool is already running here; if the allocation throws, the destructor of pool_ stops
    // and joins its threads.
    reserve(maxWidth, maxHeight);
}

void FilterContext::reserve(std::int32_t width, std::int32_t height) {
    // Each dimension grows on its own and neither shrinks: 1920x1080 followed by a request for
    // 1080x1920 ends at 1920x1920.
    const std::int32_t newWidth = std::max(maxWidth_, width);
    const std::int32_t newHeight = std::max(maxHeight_, height);
    if (newWidth == maxWidth_ && newHeight == maxHeight_) return;
    // Everything is allocated before anything is replaced, so that a failure
    // leaves the context whole.
    const std::size_t pixels = static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight);
    auto sourcePixels = std::make_unique_for_overwrite<YcPixel[]>(pixels);
    auto destinationPixels = std::make_unique_for_overwrite<YcPixel[]>(pixels);
    // The last step that can throw. If it does, the two new buffers free themselves and the old
    // ones stay in place.
    workFrames_.reserve(newWidth, newHeight);
    sourcePixels_ = std::move(sourcePixels);
    destinationPixels_ = std::move(destinationPixels);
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

void FilterContext::filterPlanar(const PlanarFrame& source, const PlanarFrame& destination, const Settings& settings) {
    const PlanarFormat& format = source.format;
    const std::int32_t groups = rowGroupCount(format);
    YcPixel* sourcePixels = sourcePixels_.get();
    YcPixel* destinationPixels = destinationPixels_.get();
    // The bodies capture two pointers at most, so that std::function keeps
    // them without allocating.
    pool_.parallelFor(groups, [&source, sourcePixels](std::int32_t first, std::int32_t end) {
        decodeRowGroups(source, sourcePixels, source.format.width, first, end);
    });
    // The stride is the frame's own width, not maxWidth_, so a smaller frame lies packed at the
    // front of the buffers. parallelFor returns only when every chunk is done, so the frame is
    // fully decoded by now.
    filterYc(sourcePixels, destinationPixels, FrameShape{format.width, format.height, format.width}, settings);
    pool_.parallelFor(groups, [&destination, destinationPixels](std::int32_t first, std::int32_t end) {
        encodeRowGroups(destinationPixels, destination.format.width, destination, first, end);
    });
}

}  // namespace zidizaz
