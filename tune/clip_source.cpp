// SPDX-License-Identifier: BSD-2-Clause
#include "tune/clip_source.h"

#include <limits>
#include <numeric>

#include "zidizaz/zidizaz.hpp"

namespace zidizaz::tune {
namespace {

// The clip's frame format, its planes not yet pointed at.
zidizaz_planar_frame formatOf(const ClipDescription& clip) {
    return planarFormat(clip.width, clip.height, clip.chroma, clip.bitDepth, clip.range);
}

}  // namespace

void setSampleAspect(ClipDescription& clip, std::int64_t width, std::int64_t height) {
    // Stored before any check, so each early return below leaves 1:1 rather than a shape from an
    // earlier call.
    clip.sampleAspectWidth = 1;
    clip.sampleAspectHeight = 1;
    if (width <= 0 || height <= 0) return;
    const std::int64_t common = std::gcd(width, height);
    // Reducing first lets large terms with a common factor pass the 32-bit check:
    // 6400000000:4500000000 becomes 64:45.
    width /= common;
    height /= common;
    // Compared as quotients, which cannot overflow as products might.
    if (width / height >= kMaxSampleAspect || height / width >= kMaxSampleAspect) return;
    if (width > std::numeric_limits<std::int32_t>::max() || height > std::numeric_limits<std::int32_t>::max()) return;
    clip.sampleAspectWidth = static_cast<std::int32_t>(width);
    clip.sampleAspectHeight = static_cast<std::int32_t>(height);
}

Ratio displayAspect(const ClipDescription& clip) {
    // Sides up to 2^31 by pixel shapes up to 2^31: within 64 bits.
    const std::int64_t width = std::int64_t{clip.width} * clip.sampleAspectWidth;
    const std::int64_t height = std::int64_t{clip.height} * clip.sampleAspectHeight;
    // An empty picture yields the default 1:1, and the gcd below is never zero.
    if (width <= 0 || height <= 0) return {};
    const std::int64_t common = std::gcd(width, height);
    // 720x576 at 16:15 gives 11520:8640, whose common divisor 2880 leaves 4:3.
    return {width / common, height / common};
}

// The payload is a packed frame: the library lays its planes out.
std::size_t ClipDescription::payloadBytes() const { return packedFrameSize(formatOf(*this)); }

zidizaz_planar_frame planarFrame(const ClipDescription& clip, const std::uint8_t* payload) {
    zidizaz_planar_frame frame = formatOf(clip);
    // The frame has one pointer type for reading and writing, so const is dropped here; a caller
    // that writes through the frame must pass a buffer it may modify.
    pointPackedFrame(frame, const_cast<std::uint8_t*>(payload), packedFrameSize(frame));
    return frame;
}

std::int32_t chromaRowFactor(const ClipDescription& clip) { return clip.chroma == ZIDIZAZ_CHROMA_420 ? 2 : 1; }

zidizaz_planar_frame planarRows(const ClipDescription& clip, const std::uint8_t* payload, std::int32_t first,
                                std::int32_t rows) {
    zidizaz_planar_frame frame = planarFrame(clip, payload);
    // Shortened only after planarFrame() has placed the planes, since their offsets depend on the
    // full height.
    frame.height = rows;
    for (int plane = 0; plane < 3; ++plane) {
        // With 4:2:0, first = 6 starts at luma row 6 and chroma row 3; 7 would also give chroma
        // row 3, pairing it with the wrong luma row.
        const std::int32_t planeRow = plane == 0 ? first : first / chromaRowFactor(clip);
        frame.data[plane] = static_cast<std::uint8_t*>(frame.data[plane]) + planeRow * frame.stride[plane];
    }
    return frame;
}

}  // namespace zidizaz::tune
