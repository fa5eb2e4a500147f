#pragma once
// How the pictures of a stream are stored: size, chroma layout, bit depth and
// colour range, and from those the plane geometry of one frame's bytes
// (planar Y, then Cb, then Cr; one byte a sample up to 8 bits, two bytes
// little-endian above).

#include <cstdint>
#include <string>

namespace zidizaz::cli {

enum class ChromaLayout {
    k420,   // chroma halved in both directions
    k422,   // chroma halved horizontally
    k444,   // full chroma
    kMono,  // no chroma planes
};

enum class ColourRange {
    kLimited,  // 8-bit luma 16..235, chroma 16..240, scaled for higher depths
    kFull,     // 0 .. 2^n - 1
};

struct PictureFormat {
    std::int32_t width = 0;
    std::int32_t height = 0;
    ChromaLayout chroma = ChromaLayout::k420;
    int bitDepth = 8;  // 8, 10, 12 or 16
    ColourRange range = ColourRange::kLimited;

    int bytesPerSample() const { return bitDepth > 8 ? 2 : 1; }
    // Pixels one chroma sample covers horizontally and vertically.
    int chromaFactorX() const { return chroma == ChromaLayout::k420 || chroma == ChromaLayout::k422 ? 2 : 1; }
    int chromaFactorY() const { return chroma == ChromaLayout::k420 ? 2 : 1; }
    bool hasChroma() const { return chroma != ChromaLayout::kMono; }
    // Odd sizes round up: the last chroma column/row covers the pixels that exist.
    std::int32_t chromaWidth() const { return hasChroma() ? (width + chromaFactorX() - 1) / chromaFactorX() : 0; }
    std::int32_t chromaHeight() const { return hasChroma() ? (height + chromaFactorY() - 1) / chromaFactorY() : 0; }

    std::size_t lumaPlaneBytes() const;
    std::size_t chromaPlaneBytes() const;  // one of the two chroma planes
    std::size_t frameBytes() const;
};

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
