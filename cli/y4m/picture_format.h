// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// How the pictures of a stream are stored: size, chroma layout, bit depth and
// colour range, and from those the plane geometry of one frame's bytes
// (planar Y, then Cb, then Cr; one byte a sample up to 8 bits, two bytes
// little-endian above).

#include <cstddef>
#include <cstdint>
#include <string>

#include "zidizaz/zidizaz.h"

namespace zidizaz::cli {

// A stream's pictures are planar pictures packed back to back, in the
// library's vocabulary of chroma layouts and colour ranges.
struct PictureFormat {
    std::int32_t width = 0;
    std::int32_t height = 0;
    zidizaz_chroma chroma = ZIDIZAZ_CHROMA_420;
    int bitDepth = 8;  // ZIDIZAZ_MIN_BIT_DEPTH .. ZIDIZAZ_MAX_BIT_DEPTH
    zidizaz_range range = ZIDIZAZ_RANGE_LIMITED;

    int bytesPerSample() const { return bitDepth > 8 ? 2 : 1; }
    bool hasChroma() const { return chroma != ZIDIZAZ_CHROMA_MONO; }

    // The bytes of a frame with its planes packed back to back (Y, Cb, Cr),
    // as YUV4MPEG2 holds it: the library's layout of a packed frame.
    std::size_t frameBytes() const;
    // The planes of a frame packed in `bytes` (frameBytes() of them) as the
    // library takes them. The library only reads a source's planes, so a
    // frame of read-only bytes may be described too.
    zidizaz_planar_frame planesOf(const std::uint8_t* bytes) const;
};

// The largest frame the command accepts, so that a damaged or hostile header
// cannot make it allocate without bound: 2^26 pixels (8192 x 8192; 8K UHD
// fits) and 16384 a side. The memory a run takes for a frame size is in
// cli/base/run_memory.h; at the limit, on one thread, from about 0.5 GB (8-bit
// 4:2:0) to 2 GB (16-bit 4:4:4).
inline constexpr std::int64_t kMaxFramePixels = std::int64_t{1} << 26;
inline constexpr std::int32_t kMaxFrameSide = 16384;

// Throws CliError, with `exitStatus`, when a width x height frame is not
// positive or too large. `where` says where the size came from (e.g. "header
// fields W and H"); `frameBytesPerPixel` is what the stream stores a pixel in
// (1.5 for 8-bit 4:2:0) and `rawYc` says whether those are raw YcPixel
// frames, for the memory the message says a frame would need.
void checkFrameSize(std::int64_t width, std::int64_t height, double frameBytesPerPixel, bool rawYc,
                    const std::string& where, int exitStatus);

}  // namespace zidizaz::cli
