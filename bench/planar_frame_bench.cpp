// SPDX-License-Identifier: BSD-2-Clause
// Times the library's planar entry, the path of the command and the C
// interface, on frame 0 of an 8-bit 4:2:0 YUV4MPEG2 file (ZIDIZAZ_BENCH_CLIP;
// bench/run-kernels.sh and bench/speed_table.sh make one), without reading or
// writing a stream: decode, codec pass, output pass and encode, band by band,
// on 1, 4 and all threads. Without a clip, a synthetic picture.
// Beside it, the planar conversion alone at every level that has one of its
// own, against its reference twin, for the layouts the vector levels convert
// themselves (8-bit 4:2:0 and 4:1:1).
// Counter "fps" is frames per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/cpu_features.h"
#include "api/filter_context.h"
#include "engine/kernel_set.h"
#include "planar/planar_conversion.h"
#include "planar/planar_format.h"
#include "threads/thread_pool.h"

namespace zidizaz {
namespace {

struct PlanarClip {
    PlanarFormat format;
    std::vector<std::uint8_t> payload;
};

// The synthetic picture: a soft wave across each row with a faint 8-pixel
// pattern over it.
void fillSynthetic(std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(128 + 60 * std::sin(static_cast<double>(i % 1920) / 37.0) + ((i / 8) % 7) * 3);
    }
}

const PlanarClip& clip() {
    static const PlanarClip loaded = [] {
        PlanarClip c;
        c.format.width = 1920;
        c.format.height = 1080;
        if (const char* path = std::getenv("ZIDIZAZ_BENCH_CLIP")) {
            std::ifstream in(path, std::ios::binary);
            std::string header, frameLine;
            std::getline(in, header);
            std::getline(in, frameLine);
            for (std::size_t i = 0; i + 1 < header.size(); ++i) {
                if (header[i] == ' ' && header[i + 1] == 'W') c.format.width = std::atoi(&header[i + 2]);
                if (header[i] == ' ' && header[i + 1] == 'H') c.format.height = std::atoi(&header[i + 2]);
            }
            c.payload.resize(c.format.frameBytes());
            in.read(reinterpret_cast<char*>(c.payload.data()), static_cast<std::streamsize>(c.payload.size()));
            if (in) return c;
        }
        c.payload.resize(c.format.frameBytes());
        fillSynthetic(c.payload);
        return c;
    }();
    return loaded;
}

void runPlanarFrame(benchmark::State& state, InstructionSet level) {
    const PlanarClip& c = clip();
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : ThreadPool::hardwareThreads();
    if (!isSupported(level)) {
        state.SkipWithError("instruction set not supported here");
        return;
    }
    FilterContext context(c.format.width, c.format.height, threads, level);
    std::vector<std::uint8_t> source = c.payload;
    std::vector<std::uint8_t> destination(source.size());
    const PlanarFrame in = packedPlanarFrame(c.format, source.data());
    const PlanarFrame out = packedPlanarFrame(c.format, destination.data());
    const Settings settings;
    for (auto _ : state) {
        context.filterPlanar(in, out, settings);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(c.format.width) + "x" + std::to_string(c.format.height) + ", " +
                   std::to_string(threads) + " threads, " + instructionSetName(context.level()));
}

void BM_PlanarFrame(benchmark::State& state) { runPlanarFrame(state, InstructionSet::Best); }

// Frames handed over several at a time (argument 1: how many), at the best
// level: the next frame's bands start while the last ones of the one before
// finish. Time and "fps" are per frame.
void BM_PlanarFrames(benchmark::State& state) {
    const PlanarClip& c = clip();
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : ThreadPool::hardwareThreads();
    const auto count = static_cast<std::int32_t>(state.range(1));
    FilterContext context(c.format.width, c.format.height, threads, InstructionSet::Best);
    std::vector<std::vector<std::uint8_t>> buffers;
    std::vector<PlanarFrame> in, out;
    for (std::int32_t i = 0; i < count; ++i) buffers.push_back(c.payload);
    for (std::int32_t i = 0; i < count; ++i) buffers.emplace_back(c.payload.size());
    for (std::int32_t i = 0; i < count; ++i) {
        in.push_back(packedPlanarFrame(c.format, buffers[static_cast<std::size_t>(i)].data()));
        out.push_back(packedPlanarFrame(c.format, buffers[static_cast<std::size_t>(count + i)].data()));
    }
    const Settings settings;
    for (auto _ : state) {
        context.filterPlanar(in.data(), out.data(), count, settings);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(threads) + " threads, " + std::to_string(count) + " frames a call");
}

// The levels side by side on one thread (argument 1: the level).
void BM_PlanarFrameAtLevel(benchmark::State& state) {
    runPlanarFrame(state, static_cast<InstructionSet>(state.range(1)));
}

// The conversion on its own, in and out, on one thread, of a synthetic 1080p
// 8-bit frame (argument 0: the chroma layout, as ChromaLayout; argument 1:
// the level) band by band as the band pipeline makes it, 32 rows at a time
// through one band's worth of memory that stays in the cache:
//  - BM_PlanarConversionTiles: the planar path of the fast levels, samples
//    into band tiles and 16-bit planes back into samples; at the reference
//    level, its plain twins decodeIntoTiles and encodeFromPlanes;
//  - BM_PlanarConversionRows: the row groups into YcPixels and back, the
//    path of the levels without band tiles, at the reference level and
//    AVX2's twins.
// Time is per frame.
constexpr std::int32_t kConversionBandRows = 32;

struct ConversionFrame {
    PlanarFormat format;
    std::vector<std::uint8_t> source, destination;
    explicit ConversionFrame(ChromaLayout layout) {
        format.width = 1920;
        format.height = 1080;
        format.chroma = layout;
        source.resize(format.frameBytes());
        destination.resize(format.frameBytes());
        fillSynthetic(source);
    }
    // Rows [first, first + rows) of the packed frame in `bytes`; first is a
    // multiple of the layout's vertical factor.
    PlanarFrame band(std::vector<std::uint8_t>& bytes, std::int32_t first, std::int32_t rows) const {
        PlanarFrame frame = packedPlanarFrame(format, bytes.data());
        frame.format.height = rows;
        for (int plane = 0; plane < format.planeCount(); ++plane) {
            const std::int32_t row = plane == 0 ? first : first / format.chromaFactorY();
            frame.planes[plane].data += row * frame.planes[plane].stride;
        }
        return frame;
    }
};

void labelConversion(benchmark::State& state, const PlanarFormat& format, InstructionSet level) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(format.chroma == ChromaLayout::k411 ? "4:1:1" : "4:2:0") + " 8-bit " +
                   std::to_string(format.width) + "x" + std::to_string(format.height) + ", " +
                   instructionSetName(level));
}

void BM_PlanarConversionTiles(benchmark::State& state) {
    const auto level = static_cast<InstructionSet>(state.range(1));
    if (!isSupported(level) || kernelSetFor(level).level != level) {
        state.SkipWithError("instruction set not supported here");
        return;
    }
    TiledKernels kernels{decodeIntoTiles, nullptr, nullptr, encodeFromPlanes};
    if (level != InstructionSet::Reference) kernels = *kernelSetFor(level).tiled;
    ConversionFrame frame(static_cast<ChromaLayout>(state.range(0)));
    const std::int32_t width = frame.format.width;
    BandTiles tiles;
    tiles.tiles = BandTiles::tilesFor(width);
    tiles.tileStride = static_cast<std::ptrdiff_t>(kConversionBandRows) * BandTiles::kRowStride;
    std::vector<std::int16_t> tileMemory(static_cast<std::size_t>(tiles.tiles * tiles.tileStride));
    tiles.data = tileMemory.data();
    const std::ptrdiff_t stride = (width + 31) / 32 * 32;
    std::vector<std::int16_t> planeMemory(static_cast<std::size_t>(3 * stride * kConversionBandRows));
    for (std::size_t i = 0; i < planeMemory.size(); ++i) planeMemory[i] = static_cast<std::int16_t>((i * 37) % 4096 - 1024);
    const std::ptrdiff_t planeElements = stride * kConversionBandRows;
    const PixelPlanes planes{planeMemory.data(), planeMemory.data() + planeElements,
                             planeMemory.data() + 2 * planeElements, stride};
    for (auto _ : state) {
        for (std::int32_t first = 0; first < frame.format.height; first += kConversionBandRows) {
            const std::int32_t rows = std::min(kConversionBandRows, frame.format.height - first);
            kernels.decodeIntoTiles(frame.band(frame.source, first, rows), tiles);
            kernels.encodeFromPlanes(planes, frame.band(frame.destination, first, rows));
        }
        benchmark::ClobberMemory();
    }
    labelConversion(state, frame.format, level);
}

void BM_PlanarConversionRows(benchmark::State& state) {
    const auto level = static_cast<InstructionSet>(state.range(1));
    if (!isSupported(level) || kernelSetFor(level).level != level) {
        state.SkipWithError("instruction set not supported here");
        return;
    }
    const KernelSet& kernels = kernelSetFor(level);
    ConversionFrame frame(static_cast<ChromaLayout>(state.range(0)));
    const std::int32_t width = frame.format.width;
    std::vector<YcPixel> pixels(static_cast<std::size_t>(width) * kConversionBandRows);
    for (auto _ : state) {
        for (std::int32_t first = 0; first < frame.format.height; first += kConversionBandRows) {
            const std::int32_t rows = std::min(kConversionBandRows, frame.format.height - first);
            const PlanarFrame in = frame.band(frame.source, first, rows);
            kernels.decodeRowGroups(in, pixels.data(), width, 0, rowGroupCount(in.format));
            const PlanarFrame out = frame.band(frame.destination, first, rows);
            kernels.encodeRowGroups(pixels.data(), width, out, 0, rowGroupCount(out.format));
        }
        benchmark::ClobberMemory();
    }
    labelConversion(state, frame.format, level);
}

void conversionArguments(benchmark::internal::Benchmark* b, std::initializer_list<InstructionSet> levels) {
    for (const ChromaLayout layout : {ChromaLayout::k420, ChromaLayout::k411}) {
        for (const InstructionSet level : levels) b->Args({static_cast<int>(layout), static_cast<int>(level)});
    }
}

// 0: all the machine's threads.
BENCHMARK(BM_PlanarFrame)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlanarFrames)->Args({0, 1})->Args({0, 2})->Args({0, 4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlanarFrameAtLevel)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (InstructionSet level : kConcreteInstructionSets) b->Args({1, static_cast<int>(level)});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlanarConversionTiles)
    ->Apply([](benchmark::internal::Benchmark* b) {
        conversionArguments(b, {InstructionSet::Reference, InstructionSet::Avx2, InstructionSet::Avx512});
    })
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_PlanarConversionRows)
    ->Apply([](benchmark::internal::Benchmark* b) {
        conversionArguments(b, {InstructionSet::Reference, InstructionSet::Avx2});
    })
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace zidizaz

BENCHMARK_MAIN();
