// SPDX-License-Identifier: BSD-2-Clause
// Checker for the fast kernels: every instruction-set level this machine
// supports must give exactly the reference's bits (destination, reconFrame
// and residualFrame, and nothing written outside them), for noise over the
// whole 16-bit range, extremes, checkerboards and natural pictures with block
// artefacts, over frame shapes that hit every edge case of the tiling, under
// every kind of setting; bands must not change the result; the fastest level
// must be the one chosen; and the arithmetic shortcuts the kernels rest on
// are checked over their whole domains.
//
// It has no test framework, so the very same program runs natively and, built
// for 32-bit Windows, under Wine against the plug-in's engine.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec/codec_pass.h"
#include "codec/x86/codec_pass_x86.h"
#include "common/cpu_features.h"
#include "deblock/output_pass.h"
#include "deblock/x86/output_pass_x86.h"
#include "engine/frame_driver.h"
#include "engine/kernel_set.h"
#include "engine/work_frames.h"
#include "tests/support/check.h"
#include "tests/support/test_pictures.h"

namespace zidizaz::test {
namespace {

std::vector<InstructionSet> fastLevels() {
    std::vector<InstructionSet> levels;
    for (InstructionSet level : kConcreteInstructionSets)
        if (level != InstructionSet::Reference && isSupported(level)) levels.push_back(level);
    return levels;
}

struct Outcome {
    std::vector<YcPixel> destination;
    std::vector<YcPixel> recon;
    std::vector<YcPixel> residual;
};

// Filters `frame` at `level` into a destination full of markers, on fresh
// (zero) work frames, so that every byte that differs is a difference.
Outcome filterAt(const HostFrame& frame, const Settings& settings, InstructionSet level) {
    HostFrame destination(frame.shape.width, frame.shape.height, frame.shape.stride);
    SizedWorkFrames work(frame.shape.width, frame.shape.height);
    filterFrame(frame.data(), destination.data(), frame.shape, settings, work.context(), level);
    const WorkFrameContext context = work.context();
    const std::size_t workPixels = static_cast<std::size_t>(context.reconFrame.stride) * context.reconFrame.height;
    return Outcome{destination.pixels, std::vector<YcPixel>(context.reconFrame.pixels, context.reconFrame.pixels + workPixels),
                   std::vector<YcPixel>(context.residualFrame.pixels, context.residualFrame.pixels + workPixels)};
}

// Index of the first differing pixel, or -1.
long firstDifference(const std::vector<YcPixel>& a, const std::vector<YcPixel>& b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return static_cast<long>(i);
    return -1;
}

std::string describe(const Settings& s) {
    char text[160];
    std::snprintf(text, sizeof text, "strength %d threshold %d mode %d showHighBand %d", s.strength, s.threshold,
                  s.mode, s.showHighBand);
    return text;
}

void compareOutcomes(const Outcome& reference, const Outcome& fast, const char* what) {
    const long d = firstDifference(reference.destination, fast.destination);
    const long r = firstDifference(reference.recon, fast.recon);
    const long e = firstDifference(reference.residual, fast.residual);
    CHECK(d < 0, "%s: destination differs first at element %ld", what, d);
    CHECK(r < 0, "%s: reconFrame differs first at element %ld", what, r);
    CHECK(e < 0, "%s: residualFrame differs first at element %ld", what, e);
}

// Every fast level the machine has against the reference, on one frame and setting.
void compareEveryLevel(const HostFrame& frame, const Settings& s, const char* picture) {
    const Outcome reference = filterAt(frame, s, InstructionSet::Reference);
    for (InstructionSet level : fastLevels()) {
        char what[256];
        std::snprintf(what, sizeof what, "%s %dx%d stride %d, %s, %s", picture, frame.shape.width, frame.shape.height,
                      frame.shape.stride, describe(s).c_str(), instructionSetName(level));
        compareOutcomes(reference, filterAt(frame, s, level), what);
    }
}

Settings makeSettings(std::int32_t strength, std::int32_t threshold, std::int32_t mode = 0,
                      std::int32_t showHighBand = 0) {
    Settings s;
    s.strength = strength;
    s.threshold = threshold;
    s.mode = mode;
    s.showHighBand = showHighBand;
    return s;
}

// ---- the cases ----

void fastLevelsMatchReference() {
    struct Shape {
        std::int32_t width, height, stride;
    };
    // Single pixel, partial macroblocks, a width past one tile of the output
    // pass (256) that is no multiple of 16, and a stride with padding.
    const Shape shapes[] = {{1, 1, 1}, {17, 16, 20}, {37, 23, 41}, {130, 75, 130}, {261, 40, 270}};
    const Settings settings[] = {
        makeSettings(50, 50),          makeSettings(-1, 50),          makeSettings(0, 200),
        makeSettings(200, 200),        makeSettings(70000, 40000),    makeSettings(50, 50, 1),
        makeSettings(50, 50, 2),       makeSettings(50, 50, 3),       makeSettings(50, 1),
        makeSettings(50, -1),          makeSettings(50, 50, 0, 1),    makeSettings(50, 200, 0, 2),
        makeSettings(5000, 200),       makeSettings(2000, 32768),     makeSettings(4680, 32769),
        makeSettings(-7, 300),
    };
    const Picture pictures[] = {Picture::Noise, Picture::Extremes, Picture::Checkerboard, Picture::Natural,
                                Picture::NaturalWide};
    std::uint32_t seed = 1;
    for (const Shape& shape : shapes) {
        for (Picture picture : pictures) {
            HostFrame frame(shape.width, shape.height, shape.stride);
            fillPicture(frame, picture, seed++);
            for (const Settings& s : settings) {
                compareEveryLevel(frame, s, pictureName(picture));
            }
        }
    }
}

const char* realPicturePath = nullptr;

void realPictureMatchesReference() {
    // A crop of the first frame of the bundled blocky clip: real texture and
    // real block artefacts.
    HostFrame frame(1, 1, 1);
    std::string error = "no picture given";
    const bool read = realPicturePath != nullptr && readClipPicture(realPicturePath, frame, error, 3);
    CHECK(read, "the real picture: %s", error.c_str());
    if (!read) return;
    const Settings settings[] = {makeSettings(50, 50), makeSettings(200, 200), makeSettings(10, 200, 1),
                                 makeSettings(50, 50, 0, 1)};
    for (const Settings& s : settings) {
        compareEveryLevel(frame, s, "real picture");
    }
}

void wideAndTallFramesMatchReference() {
    // Wider than the plug-in's work frames (front ends size their own), and
    // taller than the output pass's blocks of rows.
    struct Shape {
        std::int32_t width, height, stride;
    };
    const Shape shapes[] = {{3840, 12, 3850}, {9, 300, 9}};
    const Settings settings[] = {makeSettings(50, 50), makeSettings(200, 40000, 2)};
    std::uint32_t seed = 100;
    for (const Shape& shape : shapes) {
        for (Picture picture : {Picture::Natural, Picture::Noise}) {
            HostFrame frame(shape.width, shape.height, shape.stride);
            fillPicture(frame, picture, seed++);
            for (const Settings& s : settings) {
                compareEveryLevel(frame, s, pictureName(picture));
            }
        }
    }
}

void fullSizeFrameMatchesReference() {
    // The plug-in's largest frame, at default settings, on a natural picture.
    HostFrame frame(1920, 1080, 1920);
    fillPicture(frame, Picture::Natural, 77);
    const Settings s = makeSettings(50, 50);
    const Outcome reference = filterAt(frame, s, InstructionSet::Reference);
    for (InstructionSet level : fastLevels())
        compareOutcomes(reference, filterAt(frame, s, level), instructionSetName(level));
}

void bandsDoNotChangeTheResult() {
    HostFrame frame(203, 150, 211);
    fillPicture(frame, Picture::Natural, 5);
    const Settings s = makeSettings(60, 120);
    const Outcome whole = filterAt(frame, s, InstructionSet::Reference);
    std::mt19937 rng(9);
    std::vector<InstructionSet> levels = fastLevels();
    levels.push_back(InstructionSet::Reference);
    for (InstructionSet level : levels) {
        for (int trial = 0; trial < 3; ++trial) {
            HostFrame destination(frame.shape.width, frame.shape.height, frame.shape.stride);
            SizedWorkFrames work(frame.shape.width, frame.shape.height);
            // Random cut points, bands run last to first.
            auto cuts = [&rng](std::int32_t count) {
                std::vector<std::int32_t> points{0, count};
                for (int i = 0; i < 4; ++i) points.push_back(std::uniform_int_distribution<std::int32_t>(0, count)(rng));
                std::sort(points.begin(), points.end());
                return points;
            };
            const std::vector<std::int32_t> codecCuts = cuts(macroblockRowCount(frame.shape));
            for (std::size_t i = codecCuts.size() - 1; i > 0; --i)
                runCodecPassRows(frame.data(), frame.shape, work.context().reconFrame, codecCuts[i - 1], codecCuts[i],
                                 level);
            const std::vector<std::int32_t> rowCuts = cuts(frame.shape.height);
            for (std::size_t i = rowCuts.size() - 1; i > 0; --i)
                runOutputRows(frame.data(), destination.data(), frame.shape, s, work.context(), rowCuts[i - 1],
                              rowCuts[i], level);
            const WorkFrameContext context = work.context();
            const std::size_t workPixels = static_cast<std::size_t>(context.reconFrame.stride) * context.reconFrame.height;
            const Outcome banded{destination.pixels,
                                 std::vector<YcPixel>(context.reconFrame.pixels, context.reconFrame.pixels + workPixels),
                                 std::vector<YcPixel>(context.residualFrame.pixels,
                                                      context.residualFrame.pixels + workPixels)};
            char what[64];
            std::snprintf(what, sizeof what, "bands at %s, trial %d", instructionSetName(level), trial);
            compareOutcomes(whole, banded, what);
        }
    }
}

// The output pass into buffers that hold only a band's rows, with nobody
// keeping the residual (what a front end that converts band by band does):
// the same destination as the whole frame, and nothing written beyond each
// band's pixels.
void bandBuffersWithoutResidualMatch() {
    HostFrame frame(203, 150, 211);
    fillPicture(frame, Picture::Natural, 11);
    const Settings settings[] = {makeSettings(60, 120), makeSettings(50, 50, 0, 1), makeSettings(-1, 80),
                                 makeSettings(50, 0), makeSettings(5000, 200, 2)};
    std::vector<InstructionSet> levels = fastLevels();
    levels.push_back(InstructionSet::Reference);
    for (const Settings& s : settings) {
        const Outcome whole = filterAt(frame, s, InstructionSet::Reference);
        for (InstructionSet level : levels) {
            SizedWorkFrames work(frame.shape.width, frame.shape.height);
            const WorkFrameContext context = work.context();
            runCodecPassRows(frame.data(), frame.shape, context.reconFrame, 0, macroblockRowCount(frame.shape), level);
            std::vector<YcPixel> assembled = whole.destination;
            const std::int32_t cuts[] = {0, 1, 16, 19, 64, 149, 150};
            const std::int32_t bandStride = frame.shape.width + 5;
            bool outside = true;
            for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
                const std::int32_t first = cuts[i], end = cuts[i + 1];
                std::vector<YcPixel> band(static_cast<std::size_t>(bandStride) * (end - first), HostFrame::kMarker);
                OutputPassJob job;
                job.source = frame.data();
                job.shape = frame.shape;
                job.destination = band.data();
                job.destinationStride = bandStride;
                job.destinationFirstRow = first;
                job.recon = context.reconFrame.pixels;
                job.reconStride = context.reconFrame.stride;
                job.settings = s;
                kernelSetFor(level).outputRows(job, first, end);
                for (std::int32_t y = first; y < end; ++y) {
                    const YcPixel* row = band.data() + static_cast<std::size_t>(y - first) * bandStride;
                    std::copy(row, row + frame.shape.width,
                              assembled.begin() + static_cast<std::ptrdiff_t>(y) * frame.shape.stride);
                    for (std::int32_t x = frame.shape.width; x < bandStride; ++x)
                        outside = outside && row[x] == HostFrame::kMarker;
                }
            }
            char what[160];
            std::snprintf(what, sizeof what, "band buffers, %s, %s", describe(s).c_str(), instructionSetName(level));
            CHECK(firstDifference(whole.destination, assembled) < 0, "%s: destination differs first at element %ld",
                  what, firstDifference(whole.destination, assembled));
            CHECK(outside, "%s: written beyond the band's pixels", what);
        }
    }
}

void fastestLevelIsChosen() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    const bool sse2 = __builtin_cpu_supports("sse2");
    const bool avx2 = __builtin_cpu_supports("avx2");
    std::printf("    this processor: sse2 %s, avx2 %s; best level: %s\n", sse2 ? "yes" : "no", avx2 ? "yes" : "no",
                instructionSetName(bestInstructionSet()));
    CHECK(isSupported(InstructionSet::Sse2) == sse2, "SSE2 detection disagrees with the compiler's");
    CHECK(isSupported(InstructionSet::Avx2) == avx2, "AVX2 detection disagrees with the compiler's");
    const InstructionSet expected = avx2 ? InstructionSet::Avx2 : (sse2 ? InstructionSet::Sse2 : InstructionSet::Reference);
    CHECK(bestInstructionSet() == expected, "best level is %s", instructionSetName(bestInstructionSet()));
    CHECK(resolveInstructionSet(InstructionSet::Best) == expected, "Best resolves to %s",
          instructionSetName(resolveInstructionSet(InstructionSet::Best)));
    // filterFrame without a level, as the plug-in and the command call it,
    // asks for Best; these are the very functions it then calls.
    const KernelSet& used = kernelSetFor(InstructionSet::Best);
    CHECK(used.level == expected, "filterFrame's kernels are those of %s", instructionSetName(used.level));
    if (avx2) {
        CHECK(used.codecRows == &runCodecRowsAvx2, "the codec pass is not the AVX2 kernel");
        CHECK(used.outputRows == &runOutputRowsAvx2, "the output pass is not the AVX2 kernel");
    } else if (sse2) {
        CHECK(used.codecRows == &runCodecRowsSse2, "the codec pass is not the SSE2 kernel");
        CHECK(used.outputRows == &runOutputRowsSse2, "the output pass is not the SSE2 kernel");
    }
    CHECK(kernelSetFor(InstructionSet::Sse2).outputRows == (sse2 ? &runOutputRowsSse2 : &runOutputRowsReference),
          "asking for SSE2 does not give the SSE2 kernels");
    if (!avx2) CHECK(resolveInstructionSet(InstructionSet::Avx2) == expected, "Avx2 without AVX2 must fall back");
#endif
    CHECK(resolveInstructionSet(InstructionSet::Reference) == InstructionSet::Reference, "Reference stays Reference");
    CHECK(kernelSetFor(InstructionSet::Reference).outputRows == &runOutputRowsReference,
          "asking for the reference does not give the reference");
}

// The smoother's run test without division (deblock/x86/smoother_run_lengths.h):
// 0 <= X_k <= R_k exactly when |trunc(S_k / k) - c| <= s.
bool referenceHolds(std::int64_t sum, std::int64_t k, std::int64_t c, std::int64_t s) {
    const std::int64_t deviation = sum / k - c;  // C++ division truncates toward zero
    return (deviation < 0 ? -deviation : deviation) <= s;
}

bool boundsHold(std::int64_t sum, std::int64_t k, std::int64_t c, std::int64_t s) {
    const std::int64_t a = c + s >= 0, b = c - s <= 0;
    const std::int64_t x = sum - k * (c - s - b) - b;
    const std::int64_t r = k * (2 * s + a + b) - a - b;
    return 0 <= x && x <= r;
}

void runTestBoundsAreExact() {
    // Exhaustive around zero, where truncation changes direction, for every
    // sum that can pass or nearly pass.
    long checked = 0;
    for (std::int64_t s = 0; s <= 40; ++s)
        for (std::int64_t c = -300; c <= 300; ++c)
            for (std::int64_t k = 1; k <= 7; ++k)
                for (std::int64_t sum = k * (c - s - 2); sum <= k * (c + s + 2); ++sum, ++checked)
                    if (boundsHold(sum, k, c, s) != referenceHolds(sum, k, c, s)) {
                        CHECK(false, "bounds differ for s %lld c %lld k %lld sum %lld", static_cast<long long>(s),
                              static_cast<long long>(c), static_cast<long long>(k), static_cast<long long>(sum));
                        return;
                    }
    // Far from zero and with the largest strengths, on random sums.
    std::mt19937_64 rng(3);
    for (int i = 0; i < 2000000; ++i, ++checked) {
        const std::int64_t k = 1 + static_cast<std::int64_t>(rng() % 7);
        const std::int64_t c = static_cast<std::int64_t>(rng() % 65536) - 32768;
        const std::int64_t s = static_cast<std::int64_t>(rng() % 65536);
        const std::int64_t sum = static_cast<std::int64_t>(rng() % (65536 * k)) - 32768 * k;
        if (boundsHold(sum, k, c, s) != referenceHolds(sum, k, c, s)) {
            CHECK(false, "bounds differ for s %lld c %lld k %lld sum %lld", static_cast<long long>(s),
                  static_cast<long long>(c), static_cast<long long>(k), static_cast<long long>(sum));
            return;
        }
    }
    // The 16-bit form: with the spread D of the luma around a row and
    // 7D + 14s <= 65520, X_k lies in [-7D - 1, 7D + 7s + 7] and R_k in
    // [0, 14s + 12]; then X_k modulo 2^16, compared unsigned with R_k,
    // decides exactly as the exact comparison. Every strength is checked.
    for (std::int64_t s = 0; 14 * s <= 65520; ++s) {
        const std::int64_t d = (65520 - 14 * s) / 7;
        const std::int64_t lowestX = -7 * d - 1, highestX = 7 * d + 7 * s + 7, highestR = 14 * s + 12;
        CHECK(highestX <= 65535 && lowestX + 65536 > highestR && highestR <= 65535,
              "16-bit run test not exact for strength %lld", static_cast<long long>(s));
    }
    std::printf("    %ld sums checked\n", checked);
}

// The coarse quantiser's division (codec/x86/quantizer_vectors.h): for every t in
// [-36855, 36855], trunc(t * (1/4095 in single precision)) is t / 4095.
void coarseDivisionIsExact() {
    const volatile float reciprocal = 1.0f / 4095.0f;
    for (std::int32_t t = -36855; t <= 36855; ++t) {
        const float product = static_cast<float>(t) * reciprocal;
        const std::int32_t level = static_cast<std::int32_t>(product);
        if (level != t / 4095) {
            CHECK(false, "t %d gives level %d", t, level);
            return;
        }
    }
    // Beyond that range every level saturates after dequantisation, as at +-9.
    for (std::int32_t level : {9, 10, 100000, 524287})
        CHECK(level * 4095 / 16 >= 2047 && -level * 4095 / 16 < -2048, "level %d does not saturate", level);
}

}  // namespace
}  // namespace zidizaz::test

int main(int argc, char** argv) {
    using namespace zidizaz::test;
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"fastest level is chosen", fastestLevelIsChosen},
        {"run test bounds are exact", runTestBoundsAreExact},
        {"coarse quantiser division is exact", coarseDivisionIsExact},
        {"fast levels match the reference", fastLevelsMatchReference},
        {"real picture matches the reference", realPictureMatchesReference},
        {"wide and tall frames match the reference", wideAndTallFramesMatchReference},
        {"full-size frame matches the reference", fullSizeFrameMatchesReference},
        {"bands do not change the result", bandsDoNotChangeTheResult},
        {"band buffers without a residual match", bandBuffersWithoutResidualMatch},
    };
    // speed_checker REAL_PICTURE.y4m [CASE]: the picture for the real-input
    // case, and optionally part of a case name to run that case alone.
    realPicturePath = argc > 1 ? argv[1] : nullptr;
    const char* only = argc > 2 ? argv[2] : nullptr;
    int passed = 0, failed = 0;
    for (const Case& c : cases) {
        if (only != nullptr && std::strstr(c.name, only) == nullptr) continue;
        std::printf("%s\n", c.name);
        std::fflush(stdout);
        const int before = failureCount();
        c.run();
        if (failureCount() == before) {
            ++passed;
        } else {
            ++failed;
            std::printf("  FAILED\n");
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
