// SPDX-License-Identifier: BSD-2-Clause
#include "threads/band_pipeline.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "low_band/macroblock.h"
#include "deblock/output_pass.h"
#include "planar/planar_conversion.h"
#include "threads/spin_wait.h"
#include "engine/work_frames.h"

namespace zidizaz {
namespace {

// Slots beyond the threads' (at least as many spare as threads): a slot is
// free only once the band after its last one is finished, and bands finish
// in the order they were taken only roughly (a thread may be preempted), so
// with few spare slots a thread that takes a band often waits for its slot.
// Doubling the slots from five threads on took a fifth off a 1080p run on
// 15 threads.
constexpr int kSpareSlots = 4;

// The output pass reads seven rows beyond its band on either side, so a band
// of 16 rows converts 30 rows for 16, one of 64 rows 78 for 64: with few
// threads, bands are taller, while every thread still gets eight at least.
constexpr std::int32_t kMaxMacroblockRowsPerBand = 4;
constexpr std::int32_t kBandsPerThread = 8;
// Band tiles convert nothing twice (the rows beside a band are read where
// they lie), so there bands are only as tall as lets a thread's band and the
// next one it prepares stay in its cache: a slot of at most this many bytes
// (32 rows of 1080p, 16 of 4K) measured 8 % faster on one thread at 1080p
// and 14 % at 4K than bands of 64 rows.
constexpr std::size_t kMaxTileSlotBytes = 640 * 1024;

// The rows the smoother reads beyond the row it smooths, up and down.
constexpr std::int32_t kReach = 7;

// The output pass of band tiles stores, and the high-band view reads the
// reconstruction's chroma in, whole vectors of up to 32 pixels: the rows of
// those planes reach to the next multiple of 32 pixels.
std::int32_t vectorColumns(std::int32_t width) { return (width + 31) / 32 * 32; }

// The rows [firstRow, firstRow + rowCount) of a planar frame as a frame of
// their own; firstRow is a multiple of the chroma's vertical factor.
PlanarFrame rowsOf(const PlanarFrame& frame, std::int32_t firstRow, std::int32_t rowCount) {
    PlanarFrame rows = frame;
    rows.format.height = rowCount;
    const std::int32_t firstChromaRow = firstRow / frame.format.chromaFactorY();
    for (int plane = 0; plane < frame.format.planeCount(); ++plane) {
        const std::int32_t row = plane == 0 ? firstRow : firstChromaRow;
        rows.planes[plane].data = frame.planes[plane].data + row * frame.planes[plane].stride;
    }
    return rows;
}

}  // namespace

void BandPipeline::reserve(std::int32_t width, std::int32_t height, int threads, InstructionSet level) {
    const std::int32_t newWidth = std::max(width_, roundUpToMacroblocks(std::max(width, std::int32_t{0})));
    const std::int32_t newHeight = std::max(height_, std::max(height, std::int32_t{0}));
    const int newThreads = std::max(threads_, std::max(threads, 1));
    const KernelSet& kernels = kernelSetFor(level);
    if (newWidth == width_ && newHeight == height_ && newThreads == threads_ && kernels_ == &kernels) return;
    const std::int32_t macroblockRows = (newHeight + kMacroblockSize - 1) / kMacroblockSize;
    std::int32_t maxMacroblockRows = kMaxMacroblockRowsPerBand;
    if (kernels.tiled != nullptr) {
        const std::size_t macroblockRowBytes = static_cast<std::size_t>(BandTiles::tilesFor(newWidth)) *
                                               kMacroblockSize * BandTiles::kRowStride * sizeof(std::int16_t);
        maxMacroblockRows = static_cast<std::int32_t>(
            std::clamp<std::size_t>(kMaxTileSlotBytes / macroblockRowBytes, 1, kMaxMacroblockRowsPerBand));
    }
    const std::int32_t bandRows =
        kMacroblockSize * std::clamp(macroblockRows / (kBandsPerThread * newThreads), 1, maxMacroblockRows);
    const std::size_t bandPixels = static_cast<std::size_t>(newWidth) * bandRows;
    const std::size_t bands = static_cast<std::size_t>((newHeight + bandRows - 1) / bandRows);
    // A slot for every band at most: then no slot is ever taken over.
    const auto slots = static_cast<std::int32_t>(
        std::clamp<std::size_t>(static_cast<std::size_t>(newThreads + std::max(kSpareSlots, newThreads)), 1, std::max<std::size_t>(bands, 1)));
    // Everything is allocated before anything is replaced. No buffer of
    // pixels is cleared: every pixel a band reads was written for that frame
    // (the codec pass writes whole macroblocks, the gather reads only the
    // frame). The tiles are cleared once, so that the columns beyond a
    // frame's edges, which the runs never take, hold defined values.
    std::unique_ptr<YcPixel[]> sourceRing, reconRing, bandBuffers;
    std::unique_ptr<std::int16_t[]> tileRing, reconChromaRing, bandPlanes;
    const std::int32_t tiles = BandTiles::tilesFor(newWidth);
    const std::int32_t tileRows = slots * bandRows + 2 * kReach;
    if (kernels.tiled != nullptr) {
        const auto planeColumns = static_cast<std::size_t>(vectorColumns(newWidth));
        tileRing = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(tiles) * tileRows * BandTiles::kRowStride);
        reconChromaRing = std::make_unique_for_overwrite<std::int16_t[]>(planeColumns / 2 * (bandRows / 2) * 2 *
                                                                          static_cast<std::size_t>(slots));
        bandPlanes = std::make_unique_for_overwrite<std::int16_t[]>(planeColumns * bandRows * 3 *
                                                                     static_cast<std::size_t>(newThreads));
    } else {
        const std::size_t ringPixels =
            bandPixels * static_cast<std::size_t>(slots) + static_cast<std::size_t>(newWidth) * 2 * kReach;
        sourceRing = std::make_unique_for_overwrite<YcPixel[]>(ringPixels);
        reconRing = std::make_unique_for_overwrite<YcPixel[]>(ringPixels);
        bandBuffers = std::make_unique_for_overwrite<YcPixel[]>(bandPixels * static_cast<std::size_t>(newThreads));
    }
    // Every band of the calls before is done: the slots start from there.
    auto prepared = std::make_unique<SlotFlag[]>(static_cast<std::size_t>(slots));
    auto finished = std::make_unique<SlotFlag[]>(static_cast<std::size_t>(slots));
    for (std::int32_t slot = 0; slot < slots; ++slot) {
        prepared[slot].value.store(bandsBefore_, std::memory_order_relaxed);
        finished[slot].value.store(bandsBefore_, std::memory_order_relaxed);
    }
    sourceRing_ = std::move(sourceRing);
    reconRing_ = std::move(reconRing);
    bandBuffers_ = std::move(bandBuffers);
    tileRing_ = std::move(tileRing);
    reconChromaRing_ = std::move(reconChromaRing);
    bandPlanes_ = std::move(bandPlanes);
    prepared_ = std::move(prepared);
    finished_ = std::move(finished);
    width_ = newWidth;
    height_ = newHeight;
    threads_ = newThreads;
    slots_ = slots;
    bandRows_ = bandRows;
    tiles_ = tiles;
    tileRows_ = tileRows;
    level_ = kernels.level;
    kernels_ = &kernels;
}

void BandPipeline::filter(ThreadPool& pool, const PlanarFrame* sources, const PlanarFrame* destinations,
                          std::int32_t count, const Settings& settings) {
    const PlanarFormat& format = sources[0].format;
    if (count <= 0 || format.width <= 0 || format.height <= 0 || kernels_ == nullptr) return;
    sources_ = sources;
    destinations_ = destinations;
    frames_ = count;
    settings_ = settings;
    lumaBounds(format, lumaLow_, lumaHigh_);
    bands_ = (format.height + bandRows_ - 1) / bandRows_;
    nextNumber_.store(0, std::memory_order_relaxed);
    spinBudget_ = pool.spinsWhileWaiting() ? kSpinBeforeSleeping : std::chrono::microseconds{0};
    // One body per thread, each taking bands until none is left; the body
    // captures one pointer, so that std::function keeps it without allocating.
    pool.parallelFor(pool.threadCount(), [this](std::int32_t first, std::int32_t end) {
        for (std::int32_t worker = first; worker < end; ++worker) runBands(worker);
    });
    bandsBefore_ += static_cast<std::uint64_t>(bands_) * static_cast<std::uint64_t>(count);
}

BandPipeline::Band BandPipeline::bandAt(std::int32_t frame, std::int32_t index) const {
    return Band{frame, index,
                bandsBefore_ + static_cast<std::uint64_t>(frame) * static_cast<std::uint64_t>(bands_) +
                    static_cast<std::uint64_t>(index)};
}

YcPixel* BandPipeline::slot(YcPixel* ring, const Band& band) const {
    return ring + static_cast<std::size_t>(kReach + slotOf(band) * bandRows_) * width_;
}

BandTiles BandPipeline::tilesOf(const Band& band) const {
    BandTiles all;
    all.data = tileRing_.get();
    all.tileStride = static_cast<std::ptrdiff_t>(tileRows_) * BandTiles::kRowStride;
    all.tiles = tiles_;
    return all.rowsFrom(kReach + slotOf(band) * bandRows_);
}

HalfChroma BandPipeline::reconChromaOf(const Band& band) const {
    const std::ptrdiff_t stride = vectorColumns(width_) / 2;
    const std::ptrdiff_t plane = stride * (bandRows_ / 2);
    std::int16_t* slotStart = reconChromaRing_.get() + 2 * plane * slotOf(band);
    return HalfChroma{slotStart, slotStart + plane, stride};
}

PixelPlanes BandPipeline::planesOf(int worker) const {
    const std::ptrdiff_t stride = vectorColumns(width_);
    const std::ptrdiff_t plane = stride * bandRows_;
    std::int16_t* start = bandPlanes_.get() + 3 * plane * worker;
    return PixelPlanes{start, start + plane, start + 2 * plane, stride};
}

void BandPipeline::waitFor(const std::unique_ptr<SlotFlag[]>& flags, std::uint64_t sequence) const {
    const std::atomic<std::uint64_t>& flag = flags[sequence % slots_].value;
    // Mostly a band that another thread is just preparing or finishing.
    if (spinUntil([&] { return flag.load(std::memory_order_acquire) > sequence; }, spinBudget_)) return;
    for (;;) {
        const std::uint64_t seen = flag.load(std::memory_order_acquire);
        if (seen > sequence) return;
        flag.wait(seen, std::memory_order_acquire);
    }
}

void BandPipeline::mark(const std::unique_ptr<SlotFlag[]>& flags, std::uint64_t sequence) const {
    std::atomic<std::uint64_t>& flag = flags[sequence % slots_].value;
    flag.store(sequence + 1, std::memory_order_release);
    flag.notify_all();
}

// Number n of a frame prepares band n of it (if there is one) and finishes
// band n - 1 (if there is one); the numbers of the frames follow each other.
// Every wait is for a band whose number was taken earlier: the thread with
// the earliest number in hand never waits for a thread still at work, so the
// bands always progress. A slot is taken over only once its band is finished
// and so are the bands beside it in its frame, which read its rows; a band is
// finished once it and the bands beside it in its frame are prepared. A
// band's slot holds the band its sequence number gives, and the flags of a
// slot only grow, so a flag past a number means that band is done.
void BandPipeline::runBands(int worker) {
    const std::int32_t numbers = bands_ + 1;
    for (;;) {
        const std::int32_t number = nextNumber_.fetch_add(1, std::memory_order_relaxed);
        if (number >= numbers * frames_) return;
        const std::int32_t frame = number / numbers, index = number % numbers;
        if (index < bands_) {
            const Band band = bandAt(frame, index);
            if (band.sequence >= bandsBefore_ + static_cast<std::uint64_t>(slots_)) {
                // The slot's band before, and those beside it in its frame.
                const std::uint64_t previous = band.sequence - static_cast<std::uint64_t>(slots_);
                const auto inFrame = static_cast<std::int32_t>((previous - bandsBefore_) % static_cast<std::uint64_t>(bands_));
                if (inFrame > 0) waitFor(finished_, previous - 1);
                waitFor(finished_, previous);
                if (inFrame + 1 < bands_) waitFor(finished_, previous + 1);
            }
            prepareBand(band);
            mark(prepared_, band.sequence);
        }
        if (index == 0) continue;
        const Band finishing = bandAt(frame, index - 1);
        waitFor(prepared_, finishing.sequence);
        if (index >= 2) waitFor(prepared_, finishing.sequence - 1);
        finishBand(finishing, worker);
        mark(finished_, finishing.sequence);
    }
}

void BandPipeline::prepareBand(const Band& band) {
    const PlanarFrame& source = sources_[band.frame];
    const PlanarFormat& format = source.format;
    const std::int32_t firstRow = band.index * bandRows_;
    const std::int32_t rows = std::min(bandRows_, format.height - firstRow);
    const PlanarFrame bandPlanes = rowsOf(source, firstRow, rows);
    if (kernels_->tiled != nullptr) {
        prepareTiledBand(band, bandPlanes, rows);
        return;
    }
    YcPixel* pixels = slot(sourceRing_.get(), band);
    YcPixel* recon = slot(reconRing_.get(), band);
    kernels_->decodeRowGroups(bandPlanes, pixels, width_, 0, rowGroupCount(bandPlanes.format));
    kernels_->codecRows(pixels, FrameShape{format.width, rows, width_}, recon, width_, 0,
                                   (rows + kMacroblockSize - 1) / kMacroblockSize);
    // The rows beside the ring's ends (see the header): the last rows of a
    // band in the last slot before the first slot, for the band after it,
    // and the first rows of a band in the first slot after the last slot,
    // for the band before it.
    const std::size_t rowPixels = static_cast<std::size_t>(width_);
    auto copyRows = [rowPixels](YcPixel* to, const YcPixel* from, std::int32_t rowCount) {
        std::memcpy(to, from, rowPixels * static_cast<std::size_t>(rowCount) * sizeof(YcPixel));
    };
    if (slotOf(band) == slots_ - 1 && band.index + 1 < bands_) {
        copyRows(sourceRing_.get(), pixels + (bandRows_ - kReach) * rowPixels, kReach);
        copyRows(reconRing_.get(), recon + (bandRows_ - kReach) * rowPixels, kReach);
    }
    if (slotOf(band) == 0 && band.index > 0) {
        const std::size_t after = (kReach + static_cast<std::size_t>(slots_) * bandRows_) * rowPixels;
        copyRows(sourceRing_.get() + after, pixels, std::min(kReach, rows));
        copyRows(reconRing_.get() + after, recon, std::min(kReach, rows));
    }
}

void BandPipeline::prepareTiledBand(const Band& band, const PlanarFrame& bandPlanes, std::int32_t rows) {
    const BandTiles tiles = tilesOf(band);
    kernels_->tiled->decodeIntoTiles(bandPlanes, tiles);
    // The reconstruction's chroma serves the high-band view alone.
    const HalfChroma reconChroma = reconChromaOf(band);
    kernels_->tiled->codecTiles(tiles, bandPlanes.format.width, rows,
                                settings_.showHighBand == 1 ? &reconChroma : nullptr);
    // The rows beside the ring's ends, as in prepareBand, tile by tile.
    auto copyRows = [this](std::int32_t toRow, const BandTiles& from, std::int32_t fromRow, std::int32_t rowCount) {
        for (std::int32_t tile = 0; tile < tiles_; ++tile) {
            std::int16_t* tileStart = tileRing_.get() + static_cast<std::ptrdiff_t>(tile) * tileRows_ * BandTiles::kRowStride;
            std::memcpy(tileStart + static_cast<std::ptrdiff_t>(toRow) * BandTiles::kRowStride,
                        from.at(tile, fromRow, BandTiles::kSourceY) - BandTiles::kApron,
                        static_cast<std::size_t>(rowCount) * BandTiles::kRowStride * sizeof(std::int16_t));
        }
    };
    if (slotOf(band) == slots_ - 1 && band.index + 1 < bands_) copyRows(0, tiles, bandRows_ - kReach, kReach);
    if (slotOf(band) == 0 && band.index > 0) copyRows(kReach + slots_ * bandRows_, tiles, 0, std::min(kReach, rows));
}

void BandPipeline::finishBand(const Band& band, int worker) {
    const PlanarFormat& format = sources_[band.frame].format;
    const std::int32_t firstRow = band.index * bandRows_;
    const std::int32_t rows = std::min(bandRows_, format.height - firstRow);
    if (kernels_->tiled != nullptr) {
        finishTiledBand(band, worker, firstRow, rows);
        return;
    }
    // The passes see the band and the seven rows on either side (those that
    // exist) as one frame: its top and bottom are the frame's wherever the
    // frame's are, and as far from the band as the smoother reaches elsewhere.
    const std::int32_t windowTop = std::max(firstRow - kReach, std::int32_t{0});
    const std::int32_t windowBottom = std::min(format.height, firstRow + rows + kReach);
    const std::size_t above = static_cast<std::size_t>(firstRow - windowTop) * width_;
    YcPixel* buffer = bandBuffers_.get() + static_cast<std::size_t>(worker) * width_ * bandRows_;
    OutputPassJob job;
    job.source = slot(sourceRing_.get(), band) - above;
    job.shape = FrameShape{format.width, windowBottom - windowTop, width_};
    job.destination = buffer;
    job.destinationStride = width_;
    job.destinationFirstRow = firstRow - windowTop;
    job.recon = slot(reconRing_.get(), band) - above;
    job.reconStride = width_;
    job.settings = settings_;
    kernels_->outputRows(job, firstRow - windowTop, firstRow - windowTop + rows);
    const PlanarFrame bandPlanes = rowsOf(destinations_[band.frame], firstRow, rows);
    kernels_->encodeRowGroups(buffer, width_, bandPlanes, 0, rowGroupCount(bandPlanes.format));
}

void BandPipeline::finishTiledBand(const Band& band, int worker, std::int32_t firstRow, std::int32_t rows) {
    const PlanarFormat& format = sources_[band.frame].format;
    // The window as in finishBand: the band and the seven rows on either side that exist.
    const std::int32_t windowTop = std::max(firstRow - kReach, std::int32_t{0});
    const std::int32_t windowBottom = std::min(format.height, firstRow + rows + kReach);
    const std::int32_t above = firstRow - windowTop;
    const PixelPlanes planes = planesOf(worker);
    TiledOutputJob job;
    job.window = tilesOf(band).rowsFrom(-above);
    job.width = format.width;
    job.height = windowBottom - windowTop;
    job.reconChroma = reconChromaOf(band);
    job.reconChromaFirstRow = above;
    job.destination = planes;
    job.destinationFirstRow = above;
    job.lumaLow = lumaLow_;
    job.lumaHigh = lumaHigh_;
    job.settings = settings_;
    kernels_->tiled->outputTiles(job, above, above + rows);
    kernels_->tiled->encodeFromPlanes(planes, rowsOf(destinations_[band.frame], firstRow, rows));
}

}  // namespace zidizaz
