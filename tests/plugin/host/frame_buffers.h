// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A source and a destination frame in guarded buffers, as the host hands them
// to the plug-in, with the checks that tell what a call did to them.

#include <cstdint>
#include <vector>

#include "tests/plugin/host/guarded_pixels.h"

namespace zidizaz::host {

// Written over the whole destination before a call: a pixel the plug-in did
// not write still holds it.
inline constexpr YcPixel kUntouchedPixel{0x1357, 0x2468, -0x3579};

class FrameBuffers {
public:
    // A frame of random nominal pixels (columns past the width included).
    FrameBuffers(std::int32_t width, std::int32_t height, std::int32_t stride, std::uint32_t seed);
    // A frame with the given source pixels (stride * (height - 1) + width of them).
    FrameBuffers(std::int32_t width, std::int32_t height, std::int32_t stride, const std::vector<YcPixel>& source);

    std::int32_t width, height, stride;
    GuardedPixels source;
    GuardedPixels destination;
    std::vector<YcPixel> originalSource;

    void resetDestination() const { destination.fill(kUntouchedPixel); }

    bool sourceUnchanged() const;
    bool destinationUntouched() const;
    // Destination pixels in rows 0..h-2 right of the width still untouched.
    bool paddingUntouched() const;
    bool guardsIntact() const { return source.leadingGuardIntact() && destination.leadingGuardIntact(); }
    // The width x height area of the destination, row by row.
    std::vector<YcPixel> outputArea() const;
};

}  // namespace zidizaz::host
