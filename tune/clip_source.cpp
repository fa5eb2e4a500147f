// SPDX-License-Identifier: BSD-2-Clause
#include "tune/clip_source.h"

#include <limits>
#include <numeric>

namespace zidizaz::tune {
namespace {

struct PlaneSizes {
    std::int32_t chromaWidth;
    std::int32_t chromaHeight;
    std::size_t sampleBytes;
};

PlaneSizes planeSizes(const ClipDescription& clip) {
    const std::int32_t halfWidth = (clip.width + 1) / 2;
    const std::int32_t halfHeight = (clip.height + 1) / 2;
    const std::size_t sampleBytes = clip.bitDepth > 8 ? 2 : 1;
    switch (clip.chroma) {
        case ZIDIZAZ_CHROMA_420:
            return {halfWidth, halfHeight, sampleBytes};
        case ZIDIZAZ_CHROMA_422:
            return {halfWidth, clip.height, sampleBytes};
        case ZIDIZAZ_CHROMA_411:
            return {(clip.width + 3) / 4, clip.height, sampleBytes};
        case ZIDIZAZ_CHROMA_444:
            return {clip.width, clip.height, sampleBytes};
        case ZIDIZAZ_CHROMA_MONO:
            break;
    }
    return {0, 0, sampleBytes};
}

}  // namespace

void setSampleAspect(ClipDescription& clip, std::int64_t width, std::int64_t height) {
    clip.sampleAspectWidth = 1;
    clip.sampleAspectHeight = 1;
    if (width <= 0 || height <= 0) return;
    const std::int64_t common = std::gcd(width, height);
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
    if (width <= 0 || height <= 0) return {};
    const std::int64_t common = std::gcd(width, height);
    return {width / common, height / common};
}

std::size_t ClipDescription::payloadBytes() const {
    const PlaneSizes sizes = planeSizes(*this);
    const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t chromaPlane = static_cast<std::size_t>(sizes.chromaWidth) * static_cast<std::size_t>(sizes.chromaHeight);
    return (luma + 2 * chromaPlane) * sizes.sampleBytes;
}

zidizaz_planar_frame planarFrame(const ClipDescription& clip, const std::uint8_t* payload) {
    const PlaneSizes sizes = planeSizes(clip);
    auto* luma = const_cast<std::uint8_t*>(payload);
    const std::size_t lumaBytes = static_cast<std::size_t>(clip.width) * static_cast<std::size_t>(clip.height) * sizes.sampleBytes;
    const std::size_t chromaBytes =
        static_cast<std::size_t>(sizes.chromaWidth) * static_cast<std::size_t>(sizes.chromaHeight) * sizes.sampleBytes;
    zidizaz_planar_frame frame;
    zidizaz_default_planar_frame(&frame);
    frame.width = clip.width;
    frame.height = clip.height;
    frame.chroma = clip.chroma;
    frame.bit_depth = clip.bitDepth;
    frame.range = clip.range;
    frame.data[0] = luma;
    frame.data[1] = luma + lumaBytes;
    frame.data[2] = luma + lumaBytes + chromaBytes;
    frame.stride[0] = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(clip.width) * sizes.sampleBytes);
    frame.stride[1] = frame.stride[2] = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(sizes.chromaWidth) * sizes.sampleBytes);
    return frame;
}

std::int32_t chromaRowFactor(const ClipDescription& clip) { return clip.chroma == ZIDIZAZ_CHROMA_420 ? 2 : 1; }

zidizaz_planar_frame planarRows(const ClipDescription& clip, const std::uint8_t* payload, std::int32_t first,
                                std::int32_t rows) {
    zidizaz_planar_frame frame = planarFrame(clip, payload);
    frame.height = rows;
    for (int plane = 0; plane < 3; ++plane) {
        const std::int32_t planeRow = plane == 0 ? first : first / chromaRowFactor(clip);
        frame.data[plane] = static_cast<std::uint8_t*>(frame.data[plane]) + planeRow * frame.stride[plane];
    }
    return frame;
}

}  // namespace zidizaz::tune
