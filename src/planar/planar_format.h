// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Planar pictures as front ends hold them: the size, the chroma layout, the
// bit depth and the colour range, and where each plane's samples lie. Samples
// of 8 bits or less are bytes; above 8 bits they are 16-bit words in the
// machine's byte order with the code in the low bits.
//
// Subsampled chroma planes round their sizes up (a width of 4n + 1 has n + 1
// columns of 4:1:1 chroma): the last chroma column (row) covers only the
// pixels that exist.

#include <cstddef>
#include <cstdint>

namespace zidizaz {

enum class ChromaLayout {
    k420,   // chroma halved in both directions
    k422,   // chroma halved horizontally
    k444,   // full chroma
    kMono,  // no chroma planes
    k411,   // chroma a quarter of the width, full height (DV)
};

enum class ColourRange {
    kLimited,  // 8-bit luma 16..235, chroma 16..240, scaled for higher depths
    kFull,     // 0 .. 2^n - 1
};

inline constexpr int kMinBitDepth = 8;
inline constexpr int kMaxBitDepth = 16;

struct PlanarFormat {
    std::int32_t width = 0;
    std::int32_t height = 0;
    ChromaLayout chroma = ChromaLayout::k420;
    int bitDepth = 8;  // kMinBitDepth .. kMaxBitDepth
    ColourRange range = ColourRange::kLimited;

    int bytesPerSample() const { return bitDepth > 8 ? 2 : 1; }
    // Pixels one chroma sample covers horizontally and vertically.
    int chromaFactorX() const {
        if (chroma == ChromaLayout::k411) return 4;
        return chroma == ChromaLayout::k420 || chroma == ChromaLayout::k422 ? 2 : 1;
    }
    int chromaFactorY() const { return chroma == ChromaLayout::k420 ? 2 : 1; }
    bool hasChroma() const { return chroma != ChromaLayout::kMono; }
    int planeCount() const { return hasChroma() ? 3 : 1; }
    // Rounded up without adding first, so that a side of INT32_MAX (which the
    // interface's checks see before refusing it) cannot overflow.
    std::int32_t chromaWidth() const { return hasChroma() ? width / chromaFactorX() + (width % chromaFactorX() != 0) : 0; }
    std::int32_t chromaHeight() const { return hasChroma() ? height / chromaFactorY() + (height % chromaFactorY() != 0) : 0; }
    // Plane 0 is luma, 1 and 2 are Cb and Cr.
    std::int32_t planeWidth(int plane) const { return plane == 0 ? width : chromaWidth(); }
    std::int32_t planeHeight(int plane) const { return plane == 0 ? height : chromaHeight(); }

    // The planes packed back to back without gaps (Y, Cb, Cr), as YUV4MPEG2
    // and raw video files store a frame.
    std::size_t lumaPlaneBytes() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytesPerSample();
    }
    std::size_t chromaPlaneBytes() const {  // one of the two chroma planes
        return static_cast<std::size_t>(chromaWidth()) * static_cast<std::size_t>(chromaHeight()) * bytesPerSample();
    }
    std::size_t frameBytes() const { return lumaPlaneBytes() + 2 * chromaPlaneBytes(); }
};

// One plane: sample (x, y) starts at data + y * stride + x * step bytes.
struct PlaneView {
    std::uint8_t* data = nullptr;
    std::ptrdiff_t stride = 0;
    std::ptrdiff_t step = 0;
};

// A planar picture. The views are writable; a source is only ever read.
struct PlanarFrame {
    PlanarFormat format;
    PlaneView planes[3];
};

// The frame of `format` packed back to back in `bytes` (format.frameBytes() of them).
PlanarFrame packedPlanarFrame(const PlanarFormat& format, std::uint8_t* bytes);

}  // namespace zidizaz
