// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A planar frame filtered end to end in bands of macroblock rows, on every
// thread of a pool at once. Band j (pixel rows bj .. bj + b - 1, b one to
// four macroblock rows, the more the fewer threads) goes through
//   decode   its rows of the planes into the band's slot,
//   codec    its macroblock rows into the reconstruction beside them,
// and, once bands j - 1 and j + 1 have done the same (the smoother reads
// seven rows beyond the band, of both),
//   output   its rows into a buffer of the thread's own,
//   encode   that buffer straight into the destination planes.
// Threads take bands from a shared counter: a thread that takes band j first
// prepares band j and then finishes band j - 1, so no thread waits for a
// whole pass of the frame, and every band's rows are worked on while they are
// still in the cache. Several frames handed over at once follow each other
// on the same counter: the bands of the next frame start while the last ones
// of the frame before are still being finished, so no thread waits at a
// frame's end either.
//
// The slots form a ring, threads + max(4, threads) but no more than bands: a
// band's slot is taken over only once the bands that read it are finished.
// The output of a band reads the seven rows on either side of it, which lie
// in the slots before and after its own; at the ring's ends, seven rows
// before the first slot repeat the last rows of the band in the last slot,
// and seven rows after the last slot the first rows of the band in the first
// slot, so that those rows are always consecutive, and the passes see them
// as one small frame. Nobody keeps a residual frame, nor a destination frame.
//
// What a slot holds depends on the level. Levels with kernels for band
// tiles (engine/kernel_set.h) decode the planes straight into 16-bit tiles
// (common/band_tiles.h) that the codec pass and the smoother read as they
// are, with the reconstruction's luma beside the source and its chroma at
// half resolution, and the output goes to 16-bit planes that the encoder
// reads: no pixel is interleaved on the way. The others go through YcPixel
// rows: source and reconstruction rings of pixels and a buffer of pixels.
//
// The bits are those of decoding the whole frame, filterFrame and encoding
// the whole frame, whatever the number of threads or the level: bands write
// disjoint memory and each reads only what is complete.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/frame_view.h"
#include "common/instruction_set.h"
#include "common/settings.h"
#include "common/band_tiles.h"
#include "engine/kernel_set.h"
#include "planar/planar_format.h"
#include "threads/thread_pool.h"

namespace zidizaz {

class BandPipeline {
public:
    // Two lines, as the processors here fetch lines in adjacent pairs.
    static constexpr std::size_t kCacheLineBytes = 128;

    // Grows (never shrinks) for frames up to width x height filtered by up to
    // `threads` threads at once at `level` (resolved: one the machine has);
    // another level takes the memory of its own kind of slot. Throws
    // std::bad_alloc and then leaves the pipeline as it was.
    void reserve(std::int32_t width, std::int32_t height, int threads, InstructionSet level);

    // sources[i] into destinations[i] for i < count, all frames of one
    // format, one that fits what was reserved, and a pool of no more threads
    // than reserved; at the level reserved for. The same bits as one call a
    // frame. Never throws.
    void filter(ThreadPool& pool, const PlanarFrame* sources, const PlanarFrame* destinations, std::int32_t count,
                const Settings& settings);
    void filter(ThreadPool& pool, const PlanarFrame& source, const PlanarFrame& destination, const Settings& settings) {
        filter(pool, &source, &destination, 1, settings);
    }

private:
    // A band of one of the frames: its frame, its number in that frame, and
    // its number among all bands the pipeline has prepared, which picks its slot.
    struct Band {
        std::int32_t frame;
        std::int32_t index;
        std::uint64_t sequence;
    };
    Band bandAt(std::int32_t frame, std::int32_t index) const;
    void runBands(int worker);
    void prepareBand(const Band& band);
    void finishBand(const Band& band, int worker);
    void prepareTiledBand(const Band& band, const PlanarFrame& bandPlanes, std::int32_t rows);
    void finishTiledBand(const Band& band, int worker, std::int32_t firstRow, std::int32_t rows);
    // Waits until the band of this sequence number, or a later one of its
    // slot, is prepared or finished.
    // A slot's flag, alone in its cache line: the threads that poll one
    // slot's flag are not disturbed by every mark of the slots beside it.
    struct alignas(kCacheLineBytes) SlotFlag {
        std::atomic<std::uint64_t> value;
    };
    void waitFor(const std::unique_ptr<SlotFlag[]>& flags, std::uint64_t sequence) const;
    void mark(const std::unique_ptr<SlotFlag[]>& flags, std::uint64_t sequence) const;
    std::int32_t slotOf(const Band& band) const { return static_cast<std::int32_t>(band.sequence % slots_); }
    YcPixel* slot(YcPixel* ring, const Band& band) const;
    // Band tiles whose row 0 is the first row of the band's slot.
    BandTiles tilesOf(const Band& band) const;
    HalfChroma reconChromaOf(const Band& band) const;
    PixelPlanes planesOf(int worker) const;

    // For frames up to this width (in whole macroblocks) and height, and this many threads.
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    int threads_ = 0;
    std::int32_t slots_ = 0;                   // ring slots, not counting the two mirrors
    std::int32_t bandRows_ = 16;               // rows of a band, a multiple of 16
    InstructionSet level_ = InstructionSet::Reference;
    const KernelSet* kernels_ = nullptr;
    // Slots of YcPixel rows (kernels_->tiled == nullptr):
    std::unique_ptr<YcPixel[]> sourceRing_;    // slots_ band slots and 2 x 7 rows, row stride width_
    std::unique_ptr<YcPixel[]> reconRing_;     // the same for the reconstruction
    std::unique_ptr<YcPixel[]> bandBuffers_;   // per thread, bandRows_ rows of destination pixels
    // Slots of band tiles:
    std::unique_ptr<std::int16_t[]> tileRing_;          // tiles of slots_ band slots and 2 x 7 rows
    std::unique_ptr<std::int16_t[]> reconChromaRing_;   // per slot, bandRows_ / 2 rows of Cb and of Cr
    std::unique_ptr<std::int16_t[]> bandPlanes_;        // per thread, bandRows_ rows of y, cb and cr
    std::int32_t tiles_ = 0;                            // tiles across width_
    std::int32_t tileRows_ = 0;                         // rows of every tile of the ring
    // Per slot, one more than the sequence number of the last band in it
    // that is prepared (decoded and through the codec pass) and finished
    // (encoded): counted up, never reset, so a new frame needs no clearing.
    std::unique_ptr<SlotFlag[]> prepared_;
    std::unique_ptr<SlotFlag[]> finished_;
    std::uint64_t bandsBefore_ = 0;  // bands prepared by the calls before this one

    // The frames being filtered.
    const PlanarFrame* sources_ = nullptr;
    const PlanarFrame* destinations_ = nullptr;
    std::int32_t frames_ = 0;
    Settings settings_;
    std::int32_t lumaLow_ = 0;   // the bounds of the frames' working luma
    std::int32_t lumaHigh_ = 0;
    std::int32_t bands_ = 0;     // of each frame
    // How long a thread waits awake for a band before it sleeps (none when
    // the pool has more threads than the machine).
    std::chrono::nanoseconds spinBudget_{0};
    // The next number to take: each frame has bands_ + 1 of them, the last
    // one only finishing its last band. Every thread takes numbers from it,
    // so it has a cache line of its own (it is the last member), and the
    // fields above, which every band reads, are not fetched again after
    // every number taken.
    alignas(kCacheLineBytes) std::atomic<std::int32_t> nextNumber_{0};
};

}  // namespace zidizaz
