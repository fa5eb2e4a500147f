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
// cannot make it allocate without bound. A frame needs about 36 bytes a pixel
// of working memory (source, destination and the engine's two work frames at
// 6 bytes a pixel, plus the stream's own bytes), so the limit of 2^26 pixels
// (8192 x 8192; 8K UHD fits) keeps a run below about 2.5 GB.
inline constexpr std::int64_t kMaxFramePixels = std::int64_t{1} << 26;
inline constexpr std::int32_t kMaxFrameSide = 16384;

// Throws CliError when a width x height frame is not positive or too large.
// `where` says where the size came from (e.g. "header fields W and H").
void checkFrameSize(std::int64_t width, std::int64_t height, const std::string& where);

}  // namespace zidizaz::cli
