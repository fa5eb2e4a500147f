// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The fused output pass over a band of rows: the fast twin of
// runOutputRowsReference (deblock/output_pass.cpp), written once over a
// kernel description K (see smoother_vectors.h) and compiled once per
// instruction set, local to each kernel file (anonymous namespace):
// output_pass_sse2.cpp, output_pass_avx2.cpp.
//
// The pieces, each the twin of a reference function:
//   output_pass_tiles.h            the sweep: blocks of rows, tiles of columns
//   output_pass_ring.h             the ring of converted rows a tile works in
//   output_selection_vectors.h     selectOutput, one row of a tile
//   residual_vectors.h             computeResidual
//   smoother_vectors.h             smoothPixel
//   smoother_run_lengths.h         runLength: the run test without division
//   smoother_weighted_sums.h       the triangular-weighted sums
//   smoother_normalisation_*.h     the double normalisation
// No branch depends on the pixels' values inside the smoother.

#include <cstdint>

#include "deblock/output_pass.h"
#include "deblock/x86/output_pass_ring.h"
#include "deblock/x86/output_selection_vectors.h"
#include "deblock/x86/smoother_vectors.h"

namespace {

template <class K>
class OutputPassTiles : public RingLayout {
public:
    using S = typename K::Vectors;

    static void run(const zidizaz::OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow) {
        if (job.shape.width <= 0 || job.shape.height <= 0 || firstRow >= endRow) return;
        if (job.settings.showHighBand == 1 || job.settings.threshold <= 0) {
            // Nothing is smoothed: residual and output straight from the
            // interleaved pixels, row after row.
            for (std::int32_t y = firstRow; y < endRow; ++y) Rows::runPlainRow(job, y);
            return;
        }
        Ring ring;
        // Blocks of rows across the whole width, each swept tile by tile:
        // the rows of a block stay in the cache from one tile to the next.
        for (std::int32_t top = firstRow; top < endRow; top += kBlockRows) {
            const std::int32_t bottom = minOf(endRow, top + kBlockRows);
            for (std::int32_t x0 = 0; x0 < job.shape.width; x0 += kTile) runTile(ring, job, x0, top, bottom);
        }
    }

    // The planar path's rows [firstRow, endRow) of the window, read from its
    // band tiles where the decoder and the codec pass left them, tile after
    // tile down the rows.
    static void runTiled(const zidizaz::TiledOutputJob& job, std::int32_t firstRow, std::int32_t endRow) {
        if (job.width <= 0 || job.height <= 0 || firstRow >= endRow) return;
        const zidizaz::Settings& settings = job.settings;
        const bool plain = settings.showHighBand == 1 || settings.threshold <= 0;
        RowContext row{};
        row.strength = settings.strength < 0 ? -1 : minOf(settings.strength, 65535);
        row.mode = settings.mode;
        row.reach = plain || row.strength < 0 ? 0 : kMaxRun;
        row.narrow = Rows::narrowTestHolds(job.lumaHigh - job.lumaLow, row.strength);
        const std::int32_t tiles = zidizaz::BandTiles::tilesFor(job.width);
        for (std::int32_t tile = 0; tile < tiles; ++tile) {
            const std::int32_t x0 = tile * kTile;
            for (std::int32_t y = firstRow; y < endRow; ++y) {
                const std::int16_t* centreRow = job.window.at(tile, y, zidizaz::BandTiles::kSourceY) - kApron;
                const PlanarRowIo<S> io{{}, job.destination.rowsFrom(y - job.destinationFirstRow)};
                if (plain) {
                    const std::ptrdiff_t chromaRow = ((y - job.reconChromaFirstRow) >> 1) * job.reconChroma.stride;
                    Rows::runPlainTileRow(centreRow, job.reconChroma.cb + chromaRow, job.reconChroma.cr + chromaRow, io,
                                          x0, job.width, settings.showHighBand == 1);
                    continue;
                }
                row.upSteps = static_cast<int>(minOf(row.reach, y));
                row.downSteps = static_cast<int>(minOf(row.reach, job.height - 1 - y));
                Rows::runRow(centreRow, centreRow - kMaxRun * kRowStride, io, x0, job.width, settings.threshold, row);
            }
        }
    }

private:
    using Rows = OutputSelectionVectors<K>;
    using Fill = RingRows<S>;
    static constexpr int kBlockRows = 64;

    static void runTile(Ring& ring, const zidizaz::OutputPassJob& job, std::int32_t x0, std::int32_t firstRow,
                        std::int32_t endRow) {
        const std::int32_t height = job.shape.height;
        RowContext row{};
        row.strength = job.settings.strength < 0 ? -1 : minOf(job.settings.strength, 65535);
        row.mode = job.settings.mode;
        const bool needsNeighbours = job.settings.showHighBand != 1 && job.settings.threshold > 0 &&
                                     row.strength >= 0;
        const std::int32_t reach = needsNeighbours ? kMaxRun : 0;
        row.reach = reach;
        for (std::int32_t r = maxOf(0, firstRow - reach); r < minOf(height, firstRow + reach); ++r)
            Fill::convertRow(ring, job, r, x0);
        for (std::int32_t y = firstRow; y < endRow; ++y) {
            const std::int32_t incoming = y + reach;
            if (incoming + Fill::kPrefetchRows < height) Fill::prefetchRow(job, incoming + Fill::kPrefetchRows, x0);
            if (y + Fill::kPrefetchRows < endRow) Fill::prefetchOutputRow(job, y + Fill::kPrefetchRows, x0);
            if (incoming < height) Fill::convertRow(ring, job, incoming, x0);
            Rows::runRingRow(ring, job, y, x0, row);
        }
    }
};

}  // namespace
