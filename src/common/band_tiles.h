// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// How the fast levels keep the rows of a planar frame while they filter it
// (threads/band_pipeline.h): the samples are decoded straight into 16-bit
// planes cut into tiles of kTile columns, the codec pass reads its
// macroblocks from there and writes the reconstruction's luma beside them,
// and the output pass reads every pixel its runs can reach at a fixed offset
// from one pointer, as it does in the ring of the interleaved path
// (deblock/x86/output_pass_ring.h, which has the same layout). Nothing is
// converted or copied on the way from the decoded samples to the smoother.
//
// Within a tile, row y holds the planes source luma, reconstruction luma,
// source Cb and source Cr one after the other, each kRowLength columns long:
// the tile's kTile columns with kApron columns of either neighbour beside
// them, which the runs of the tile's edge pixels reach. The rows of a tile
// follow each other at kRowStride; the tiles, each holding all rows, at
// tileStride. Columns beyond the frame's edges hold whatever was there:
// the runs never take them.
//
// The reconstruction's chroma, which only the high-band view reads, is kept
// at half resolution in both directions, as the codec pass makes it (one
// value for each 2 x 2 pixels of a macroblock).

#include <cstddef>
#include <cstdint>

namespace zidizaz {

struct BandTileLayout {
    static constexpr int kTile = 128;
    static constexpr int kApron = 8;  // runs reach 7 columns
    static constexpr int kRowLength = kTile + 2 * kApron;
    enum Plane { kSourceY, kReconY, kSourceCb, kSourceCr, kPlanes };
    static constexpr int kRowStride = kPlanes * kRowLength;
};

struct BandTiles : BandTileLayout {
    std::int16_t* data = nullptr;   // tile 0, row 0, plane 0, its first apron column
    std::ptrdiff_t tileStride = 0;  // elements from one tile to the next
    std::int32_t tiles = 0;

    // Column 0 of the tile's own columns in row y of plane p; columns
    // -kApron .. kTile + kApron - 1 from there are the tile's.
    std::int16_t* at(std::int32_t tile, std::int32_t y, Plane p) const {
        return data + tile * tileStride + static_cast<std::ptrdiff_t>(y) * kRowStride + p * kRowLength + kApron;
    }
    // The same tiles with row 0 `rows` rows further down.
    BandTiles rowsFrom(std::int32_t rows) const {
        BandTiles moved = *this;
        moved.data += static_cast<std::ptrdiff_t>(rows) * kRowStride;
        return moved;
    }
    // The tile of frame column x, and x within it.
    static std::int32_t tileOf(std::int32_t x) { return x / kTile; }
    static std::int32_t columnInTile(std::int32_t x) { return x % kTile; }
    static std::int32_t tilesFor(std::int32_t width) { return (width + kTile - 1) / kTile; }
};

// The reconstruction's Cb and Cr at half resolution: row r, column c hold
// the value of the pixels at rows 2r and 2r + 1, columns 2c and 2c + 1 of the
// macroblock rows they belong to.
struct HalfChroma {
    std::int16_t* cb = nullptr;
    std::int16_t* cr = nullptr;
    std::ptrdiff_t stride = 0;  // elements from one row to the next
};

// Filtered pixels as the output pass writes them for the encoder: three
// 16-bit planes, pixel (x, y) at element y * stride + x of each.
struct PixelPlanes {
    std::int16_t* y = nullptr;
    std::int16_t* cb = nullptr;
    std::int16_t* cr = nullptr;
    std::ptrdiff_t stride = 0;

    PixelPlanes rowsFrom(std::int32_t rows) const {
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(rows) * stride;
        return PixelPlanes{y + offset, cb + offset, cr + offset, stride};
    }
};

}  // namespace zidizaz
