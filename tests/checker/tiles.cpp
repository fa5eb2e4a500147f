// SPDX-License-Identifier: BSD-2-Clause
// The planar path's kernels over band tiles (common/band_tiles.h,
// threads/band_pipeline.h), for the levels that have them: the codec pass and
// the output pass run on every frame the codec and output tests craft (the
// frame put into tiles as the decoder would put it, the reconstruction as
// the reference's), and the decoding into tiles and encoding from planes
// against the reference's row groups in every layout, depth and range.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/kernel_set.h"
#include "planar/planar_conversion.h"
#include "planar/planar_format.h"
#include "tests/checker/checker.h"
#include "tests/checker/filtered_frames.h"

namespace zidizaz::checker {
namespace {

// Carries frames between the host's interleaved pixels and the band tiles, runs a level's tiled
// kernels on them and brings the results back in the reference's shape. FrameTiles owns the
// memory; the codec and output helpers fill it from a HostFrame, call one kernel and return an
// Outcome for their caller to compare. checkTileConversion makes its own comparisons, decoding
// first and then encoding, and skips levels without tiled kernels. The two helpers make no such
// test, so their caller must pick a level that has them. The constant is the number of spare rows
// kept above and below a band.
constexpr std::int32_t kReach = 7;

// Rows are a stride apart, not a width; the cast makes the index arithmetic 64-bit on 64-bit
// platforms.
const YcPixel& pixelOf(const HostFrame& frame, std::int32_t x, std::int32_t y) {
    return frame.pixels[static_cast<std::size_t>(y) * frame.shape.stride + x];
}

// Band tiles for a frame as one band, with the seven rows above and below
// that a window may point at (never reads), every element a marker.
struct FrameTiles {
    // Sizes everything for whole macroblocks. A height of 75 gives 80 rows plus 14 spare ones, 94
    // in each tile. The views point into the vectors, so these must not be resized afterwards, and
    // a copy of the struct would still point at the original's memory.
    explicit FrameTiles(std::int32_t width, std::int32_t height) {
        tiles.tiles = BandTiles::tilesFor(width);
        const std::int32_t rows = (height + 15) / 16 * 16 + 2 * kReach;
        tiles.tileStride = static_cast<std::ptrdiff_t>(rows) * BandTiles::kRowStride;
        // The marker makes an element that a kernel should have written, but did not, stand out in
        // the comparison, unless the right value happens to be the same.
        memory.assign(static_cast<std::size_t>(tiles.tiles * tiles.tileStride), std::int16_t{0x5A5A});
        tiles.data = memory.data();
        // Moves the view down so that row 0 is the band's first row and rows -7 to -1 are still
        // inside the memory.
        tiles = tiles.rowsFrom(kReach);
        // Half the width after rounding up to 32: a width of 203 becomes 224, so 112 samples a
        // row. The rows are half of the height rounded up to 16: 150 gives 80.
        halfStride = (width + 31) / 32 * 32 / 2;
        const std::size_t half = static_cast<std::size_t>(halfStride) * ((height + 15) / 16 * 8);
        halfCb.assign(half, 0);
        halfCr.assign(half, 0);
    }
    // Pixel (x, y) of `plane` in the tile of x and, near the tile's edge, in
    // the neighbour's apron.
    void put(std::int32_t x, std::int32_t y, BandTiles::Plane plane, std::int16_t value) {
        // A pixel near an inner tile edge is stored twice, and both copies must agree. Column 0 of
        // tile 1 is also column kTile of tile 0, and the last column of tile 0 is also column -1
        // of tile 1. The first tile has no left neighbour and the last no right one, so put leaves
        // the aprons at the outer edges untouched.
        const std::int32_t tile = BandTiles::tileOf(x);
        tiles.at(tile, y, plane)[BandTiles::columnInTile(x)] = value;
        const std::int32_t column = BandTiles::columnInTile(x);
        if (column < BandTiles::kApron && tile > 0) tiles.at(tile - 1, y, plane)[BandTiles::kTile + column] = value;
        if (column >= BandTiles::kTile - BandTiles::kApron && tile + 1 < tiles.tiles)
            tiles.at(tile + 1, y, plane)[column - BandTiles::kTile] = value;
    }
    // Writes only pixels inside the frame. The columns and rows that round it up to whole tiles
    // and macroblocks keep the marker until a kernel fills them.
    void putSource(const HostFrame& frame) {
        for (std::int32_t y = 0; y < frame.shape.height; ++y)
            for (std::int32_t x = 0; x < frame.shape.width; ++x) {
                const YcPixel& pixel = pixelOf(frame, x, y);
                put(x, y, BandTiles::kSourceY, pixel.y);
                put(x, y, BandTiles::kSourceCb, pixel.cb);
                put(x, y, BandTiles::kSourceCr, pixel.cr);
            }
    }
    // A view, not a copy: what a kernel writes through it lands in halfCb and halfCr, and it is
    // valid only while this object lives.
    HalfChroma half() { return HalfChroma{halfCb.data(), halfCr.data(), halfStride}; }
    // Where pixel x is read from: its own tile, or (`fromApron`, where it has
    // a copy there) the apron of the neighbour.
    void apronOf(std::int32_t x, std::int32_t& tile, std::int32_t& column, bool fromApron) const {
        // Both outputs are overwritten whatever they held. The shifts below mirror those in put,
        // so the two must change together; a pixel without a second copy stays in its own tile,
        // which lets callers ask for the apron at every x.
        tile = BandTiles::tileOf(x);
        column = BandTiles::columnInTile(x);
        if (!fromApron) return;
        if (column < BandTiles::kApron && tile > 0) {
            --tile;
            column += BandTiles::kTile;
        } else if (column >= BandTiles::kTile - BandTiles::kApron && tile + 1 < tiles.tiles) {
            ++tile;
            column -= BandTiles::kTile;
        }
    }

    BandTiles tiles;
    std::vector<std::int16_t> memory;
    std::ptrdiff_t halfStride = 0;
    std::vector<std::int16_t> halfCb, halfCr;
};

}  // namespace

// Runs the codec pass on tiles and returns only a reconstruction, shaped like shapeOf. With
// fromAprons, luma near inner tile edges is read from the neighbour's copy, which shows whether
// the kernel wrote its aprons as well as its own columns; chroma comes from the same half planes
// either way.
Outcome tiledCodecPassAt(const HostFrame& frame, const Outcome& shapeOf, InstructionSet level, bool fromAprons) {
    FrameTiles band(frame.shape.width, frame.shape.height);
    band.putSource(frame);
    HalfChroma half = band.half();
    kernelSetFor(level).tiled->codecTiles(band.tiles, frame.shape.width, frame.shape.height, &half);
    // The reconstruction as a work frame: luma from the tiles, chroma from
    // the half-resolution planes, over the whole macroblocks written.
    Outcome outcome;
    outcome.workStride = shapeOf.workStride;
    outcome.workHeight = shapeOf.workHeight;
    // Starting from the given reconstruction makes everything outside the macroblocks equal to it,
    // so a comparison with shapeOf can differ only in what the loop below overwrites. For a 37x23
    // frame that is 48x32 pixels.
    outcome.recon = shapeOf.recon;
    for (std::int32_t y = 0; y < (frame.shape.height + 15) / 16 * 16; ++y)
        for (std::int32_t x = 0; x < (frame.shape.width + 15) / 16 * 16; ++x) {
            // One chroma sample serves a 2x2 block: pixels (4, 2), (5, 2), (4, 3) and (5, 3) all
            // read column 2 of half row 1.
            const std::ptrdiff_t at = (y / 2) * band.halfStride + x / 2;
            std::int32_t tile = BandTiles::tileOf(x), column = BandTiles::columnInTile(x);
            band.apronOf(x, tile, column, fromAprons);
            outcome.recon[static_cast<std::size_t>(y) * outcome.workStride + x] =
                YcPixel{band.tiles.at(tile, y, BandTiles::kReconY)[column], band.halfCb[at], band.halfCr[at]};
        }
    return outcome;
}

// Runs the output pass alone: the reconstruction comes from the caller instead of the tiled codec
// pass, so a fault in that pass cannot show up here. Only the destination of the result is filled.
Outcome tiledOutputPassAt(const HostFrame& frame, const Settings& settings, const Outcome& recon, InstructionSet level) {
    const std::int32_t width = frame.shape.width, height = frame.shape.height;
    FrameTiles band(width, height);
    band.putSource(frame);
    // Starting at the opposite ends of the 16-bit range lets the first pixel set both bounds. They
    // are taken from the source luma, not from the reconstruction.
    std::int32_t lumaLow = 32767, lumaHigh = -32768;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const YcPixel& reconPixel = recon.recon[static_cast<std::size_t>(y) * recon.workStride + x];
            band.put(x, y, BandTiles::kReconY, reconPixel.y);
            // The half planes take the top-left pixel of each 2x2 block, which loses nothing as
            // long as the reconstruction repeats its chroma over the block.
            if (x % 2 == 0 && y % 2 == 0) {
                band.halfCb[(y / 2) * band.halfStride + x / 2] = reconPixel.cb;
                band.halfCr[(y / 2) * band.halfStride + x / 2] = reconPixel.cr;
            }
            lumaLow = std::min<std::int32_t>(lumaLow, pixelOf(frame, x, y).y);
            lumaHigh = std::max<std::int32_t>(lumaHigh, pixelOf(frame, x, y).y);
        }
    // Three planes lie back to back in one vector, with rows rounded up to 32. For 130x75 the
    // stride is 160, so cb starts at 12000 and cr at 24000.
    const std::ptrdiff_t planeStride = (width + 31) / 32 * 32;
    std::vector<std::int16_t> planes(static_cast<std::size_t>(3 * planeStride * height));
    TiledOutputJob job;
    job.window = band.tiles;
    job.width = width;
    job.height = height;
    job.reconChroma = band.half();
    job.destination = PixelPlanes{planes.data(), planes.data() + planeStride * height,
                                  planes.data() + 2 * planeStride * height, planeStride};
    job.lumaLow = lumaLow;
    job.lumaHigh = lumaHigh;
    job.settings = settings;
    kernelSetFor(level).tiled->outputTiles(job, 0, height);
    // Takes the source frame's stride so that the pixels line up with an Outcome filtered from
    // that same frame.
    HostFrame destination(width, height, frame.shape.stride);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::ptrdiff_t at = y * planeStride + x;
            destination.at(x, y) = YcPixel{job.destination.y[at], job.destination.cb[at], job.destination.cr[at]};
        }
    Outcome outcome;
    outcome.destination = destination.pixels;
    return outcome;
}

// The decoding into tiles and the encoding from planes against the
// reference's row groups: every layout, depth and range, widths of several
// tiles, codes at random and counted through, working values anywhere in
// 16 bits.
void checkTileConversion() {
    struct Coding {
        int bitDepth;
        ColourRange range;
    };
    const Coding codings[] = {{8, ColourRange::kLimited}, {8, ColourRange::kFull}, {10, ColourRange::kLimited},
                              {12, ColourRange::kFull},   {16, ColourRange::kLimited}};
    const ChromaLayout layouts[] = {ChromaLayout::k420, ChromaLayout::k422, ChromaLayout::k411, ChromaLayout::k444,
                                    ChromaLayout::kMono};
    // Widths of one pixel to several tiles; 4:1:1 rows that end in a chroma
    // sample over one (257), two (130, 182) and three (7, 35) pixels, after a
    // masked vector (182) or a whole one (35), and tiles that end in steps of
    // 32, 16 and single pixels (182: 54 columns in the second tile).
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 1}, {7, 3}, {35, 2}, {130, 5}, {182, 3}, {257, 8}, {300, 4}};
    std::mt19937 random = randomFor("tile conversion");
    std::uniform_int_distribution<int> anyWorking(-32768, 32767);
    forEachFastLevel([&](const CheckedLevel& level) {
        const TiledKernels* tiled = kernelSetFor(level.level).tiled;
        if (tiled == nullptr) return;
        for (const ChromaLayout layout : layouts)
            for (const Coding& coding : codings)
                for (const auto& [width, height] : sizes) {
                    const PlanarFormat format{width, height, layout, coding.bitDepth, coding.range};
                    std::vector<std::uint8_t> codes(format.frameBytes());
                    for (std::size_t i = 0; i < codes.size(); ++i)
                        codes[i] = static_cast<std::uint8_t>(coding.bitDepth == 8 && width == 257 ? i : random());
                    const PlanarFrame source = packedPlanarFrame(format, codes.data());
                    std::vector<YcPixel> pixels(static_cast<std::size_t>(width) * height);
                    decodeRowGroups(source, pixels.data(), width, 0, rowGroupCount(format));
                    FrameTiles band(width, height);
                    tiled->decodeIntoTiles(source, band.tiles);
                    // The tiles as a frame: every pixel from its own tile and,
                    // near a tile's edge, from the neighbour's apron.
                    for (const int apron : {0, 1}) {
                        std::vector<YcPixel> decoded(pixels.size());
                        for (std::int32_t y = 0; y < height; ++y)
                            for (std::int32_t x = 0; x < width; ++x) {
                                std::int32_t tile = 0, column = 0;
                                band.apronOf(x, tile, column, apron == 1);
                                decoded[static_cast<std::size_t>(y) * width + x] =
                                    YcPixel{band.tiles.at(tile, y, BandTiles::kSourceY)[column],
                                            band.tiles.at(tile, y, BandTiles::kSourceCb)[column],
                                            band.tiles.at(tile, y, BandTiles::kSourceCr)[column]};
                            }
                        const std::string input = std::to_string(coding.bitDepth) + "-bit layout " +
                                                  std::to_string(static_cast<int>(layout)) +
                                                  (apron == 1 ? ", the aprons" : ", the tiles' own columns");
                        CHECK_SAME(Subject{"decoding into band tiles", level.level, input}, "pixels", pixels.data(),
                                   decoded.data(), width, height, width);
                    }

                    for (YcPixel& pixel : pixels)
                        pixel = YcPixel{static_cast<std::int16_t>(anyWorking(random)),
                                        static_cast<std::int16_t>(anyWorking(random)),
                                        static_cast<std::int16_t>(anyWorking(random))};
                    std::vector<std::uint8_t> expected(format.frameBytes(), 0xA5), encoded(format.frameBytes(), 0xA5);
                    encodeRowGroups(pixels.data(), width, packedPlanarFrame(format, expected.data()), 0,
                                    rowGroupCount(format));
                    const std::ptrdiff_t stride = (width + 31) / 32 * 32;
                    std::vector<std::int16_t> planes(static_cast<std::size_t>(3 * stride * height));
                    const PixelPlanes view{planes.data(), planes.data() + stride * height,
                                           planes.data() + 2 * stride * height, stride};
                    for (std::int32_t y = 0; y < height; ++y)
                        for (std::int32_t x = 0; x < width; ++x) {
                            const YcPixel& pixel = pixels[static_cast<std::size_t>(y) * width + x];
                            view.y[y * stride + x] = pixel.y;
                            view.cb[y * stride + x] = pixel.cb;
                            view.cr[y * stride + x] = pixel.cr;
                        }
                    tiled->encodeFromPlanes(view, packedPlanarFrame(format, encoded.data()));
                    CHECK_SAME(Subject{"encoding from planes", level.level,
                                       std::to_string(coding.bitDepth) + "-bit layout " +
                                           std::to_string(static_cast<int>(layout)) + " " + std::to_string(width) +
                                           "x" + std::to_string(height)},
                               "samples", expected.data(), encoded.data(), static_cast<std::int32_t>(expected.size()));
                }
    });
}

}  // namespace zidizaz::checker
