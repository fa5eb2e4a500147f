// SPDX-License-Identifier: BSD-2-Clause
#include <type_traits>
#include <utility>

#include "engine/frame_driver.h"
#include "engine/work_frames.h"
#include "plugin/filter_descriptor.h"

namespace zidizaz {
namespace {

// The plug-in's only work storage, zero at load. A trivial constructor keeps
// it out of the library's start-up: the loader maps it as zeroed pages.
static_assert(std::is_trivially_default_constructible_v<FixedWorkFrames>);
FixedWorkFrames workFrames;

// Marked-frame gate: with "マークのみ" on, only frames the host reports as
// marked are filtered. The status record is zeroed first, so a host that
// leaves statusFlags alone gets its frame back unfiltered rather than a
// decision taken on stack garbage.
bool isFrameToFilter(const FilterDescriptor& descriptor, const FrameRecord& frame) {
    if (descriptor.checkBoxValues[kMarkedOnlyCheckBox] == 0) return true;
    FrameStatus status{};
    descriptor.hostFunctions->queryFrameStatus(frame.hostHandle, frame.frameIndex, &status);
    return (status.statusFlags & kFrameMarked) != 0;
}

}  // namespace

// Every descriptor word is read through `descriptor`, never through the
// library's own filterDescriptor: a host may hand over a copy of it.
std::int32_t ZIDIZAZ_CDECL processFrame(FilterDescriptor* descriptor, FrameRecord* frame) {
    if (!isFrameToFilter(*descriptor, *frame)) return 1;

    const FrameShape shape{frame->width, frame->height, frame->stride};
    if (!shape.isEmpty()) {
        // A frame larger than the work frames is turned away exactly like an
        // unmarked one: untouched and not exchanged, so the host shows it
        // unfiltered.
        if (shape.width > kWorkWidth || shape.height > kWorkHeight) return 1;

        const std::int32_t* sliders = descriptor->sliderValues;
        Settings settings;
        settings.strength = sliders[kStrengthSlider];
        settings.threshold = sliders[kThresholdSlider];
        settings.mode = sliders[kModeSlider];
        settings.showHighBand = descriptor->checkBoxValues[kShowHighBandCheckBox];
        filterFrame(frame->source, frame->destination, shape, settings, workFrames.context());
    }
    std::swap(frame->source, frame->destination);
    return 1;
}

std::int32_t ZIDIZAZ_CDECL initFilter(...) { return 1; }

}  // namespace zidizaz
