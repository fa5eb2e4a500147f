#pragma once
// How the pictures of a stream are stored: size, chroma layout, bit depth and
// colour range, and from those the plane geometry of one frame's bytes
// (planar Y, then Cb, then Cr; one byte a sample up to 8 bits, two bytes
// little-endian above).

#include <cstdint>
#include <string>

#include "engine/planar_format.h"

namespace zidizaz::cli {

// A stream's pictures are planar pictures packed back to back.
using zidizaz::ChromaLayout;
using zidizaz::ColourRange;
using PictureFormat = zidizaz::PlanarFormat;

// The largest frame the command accepts, so that a damaged or hostile header
// cannot make it allocate without bound: 2^26 pixels (8192 x 8192; 8K UHD
// fits) and 16384 a side. The memory a run takes for a frame size is in
// cli/run/run_memory.h; at the limit, on one thread, from about 0.5 GB (8-bit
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
