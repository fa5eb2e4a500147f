// SPDX-License-Identifier: BSD-2-Clause
// Times every pass of the engine at every instruction-set level on the same
// 1080p frame, so the figures of one run compare directly:
//   codec      runCodecPassRows over the frame (gather, DCT pair, quantiser, scatter)
//   codec form the fast codec pass of AVX2 and AVX-512 in its two forms, 32-bit
//              lanes and 16-bit operands (low_band/x86/codec_pass_words.h), side by side
//   output     runOutputRows over the frame (residual, output selection, smoother)
//   frame      filterFrame, the whole frame on one thread
// The frame is the first frame of the YUV4MPEG2 file named by ZIDIZAZ_BENCH_CLIP
// (bench/run-kernels.sh makes one from the bundled photograph: scaled to
// 1920x1080 and coded as coarse MPEG-2, so it has real texture and block
// artefacts); without it, a synthetic natural picture with block artefacts.
// Counter "fps" is frames per second of the pass alone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/cpu_features.h"
#ifdef ZIDIZAZ_BENCH_X86
#include "low_band/x86/codec_pass_x86.h"
#endif
#include "engine/frame_driver.h"
#include "engine/kernel_set.h"
#include "engine/work_frames.h"
#include "tests/support/test_pictures.h"

namespace zidizaz {
namespace {

struct BenchFrame {
    test::HostFrame frame{1920, 1080, 1920};
    std::string origin = "synthetic natural picture";
};

const BenchFrame& benchFrame() {
    static const BenchFrame frame = [] {
        BenchFrame f;
        const char* clip = std::getenv("ZIDIZAZ_BENCH_CLIP");
        std::string error;
        if (clip != nullptr && test::readClipPicture(clip, f.frame, error)) {
            f.origin = clip;
        } else {
            if (clip != nullptr) std::fprintf(stderr, "%s; a synthetic picture instead\n", error.c_str());
            test::fillPicture(f.frame, test::Picture::Natural, 1);
        }
        std::fprintf(stderr, "frame: %dx%d, %s; best level here: %s\n", f.frame.shape.width, f.frame.shape.height,
                     f.origin.c_str(), instructionSetName(bestInstructionSet()));
        return f;
    }();
    return frame;
}

InstructionSet levelOf(const benchmark::State& state) { return static_cast<InstructionSet>(state.range(0)); }

bool skipUnsupported(benchmark::State& state) {
    if (isSupported(levelOf(state))) return false;
    state.SkipWithError("instruction set not supported here");
    return true;
}

void setRates(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(instructionSetName(levelOf(state)));
}

void BM_CodecPass(benchmark::State& state) {
    if (skipUnsupported(state)) return;
    const BenchFrame& f = benchFrame();
    SizedWorkFrames work(f.frame.shape.width, f.frame.shape.height);
    for (auto _ : state) {
        runCodecPassRows(f.frame.data(), f.frame.shape, work.context().reconFrame, 0, macroblockRowCount(f.frame.shape),
                         levelOf(state));
        benchmark::ClobberMemory();
    }
    setRates(state);
}

#ifdef ZIDIZAZ_BENCH_X86
// Arguments: the level, then the form (0: 32-bit lanes, 1: 16-bit operands).
void BM_CodecPassForm(benchmark::State& state) {
    if (skipUnsupported(state)) return;
    CodecRowsKernel kernel = nullptr;
    const bool words = state.range(1) != 0;
    if (levelOf(state) == InstructionSet::Avx2) kernel = words ? runCodecRowsWordsAvx2 : runCodecRowsAvx2;
#ifdef ZIDIZAZ_BENCH_AVX512
    if (levelOf(state) == InstructionSet::Avx512) kernel = words ? runCodecRowsWordsAvx512 : runCodecRowsAvx512;
#endif
    if (kernel == nullptr) {
        state.SkipWithError("no such form at this level");
        return;
    }
    const BenchFrame& f = benchFrame();
    SizedWorkFrames work(f.frame.shape.width, f.frame.shape.height);
    for (auto _ : state) {
        kernel(f.frame.data(), f.frame.shape, work.context().reconFrame.pixels, work.context().reconFrame.stride, 0,
               macroblockRowCount(f.frame.shape));
        benchmark::ClobberMemory();
    }
    setRates(state);
    state.SetLabel(std::string(instructionSetName(levelOf(state))) + (words ? ", 16-bit operands" : ", 32-bit lanes"));
}
#endif

void BM_OutputPass(benchmark::State& state) {
    if (skipUnsupported(state)) return;
    const BenchFrame& f = benchFrame();
    SizedWorkFrames work(f.frame.shape.width, f.frame.shape.height);
    runCodecPassRows(f.frame.data(), f.frame.shape, work.context().reconFrame, 0, macroblockRowCount(f.frame.shape));
    test::HostFrame destination(f.frame.shape.width, f.frame.shape.height, f.frame.shape.stride);
    const Settings settings;
    for (auto _ : state) {
        runOutputRows(f.frame.data(), destination.data(), f.frame.shape, settings, work.context(), 0,
                      f.frame.shape.height, levelOf(state));
        benchmark::ClobberMemory();
    }
    setRates(state);
}

void BM_FilterFrame(benchmark::State& state) {
    if (skipUnsupported(state)) return;
    const BenchFrame& f = benchFrame();
    SizedWorkFrames work(f.frame.shape.width, f.frame.shape.height);
    test::HostFrame destination(f.frame.shape.width, f.frame.shape.height, f.frame.shape.stride);
    const Settings settings;
    for (auto _ : state) {
        filterFrame(f.frame.data(), destination.data(), f.frame.shape, settings, work.context(), levelOf(state));
        benchmark::ClobberMemory();
    }
    setRates(state);
}

void levels(benchmark::internal::Benchmark* b) {
    for (InstructionSet level : kConcreteInstructionSets) b->Arg(static_cast<int>(level));
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_CodecPass)->Apply(levels);
#ifdef ZIDIZAZ_BENCH_X86
// Alternating forms, so that a drift of the machine shows in both.
BENCHMARK(BM_CodecPassForm)
    ->Args({static_cast<int>(InstructionSet::Avx2), 0})
    ->Args({static_cast<int>(InstructionSet::Avx2), 1})
    ->Args({static_cast<int>(InstructionSet::Avx512), 0})
    ->Args({static_cast<int>(InstructionSet::Avx512), 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif
BENCHMARK(BM_OutputPass)->Apply(levels);
BENCHMARK(BM_FilterFrame)->Apply(levels);

}  // namespace
}  // namespace zidizaz

BENCHMARK_MAIN();
