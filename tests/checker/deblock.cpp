// SPDX-License-Identifier: BSD-2-Clause
// The output pass (residual, output selection and smoother), each level over
// the reference's reconFrame: pictures of every kind under every kind of
// setting; crafted frames that reach every branch of the smoother's run test
// without division and of its choice between 16-bit and 32-bit lanes; band
// buffers that hold only a band's rows; and the run test's arithmetic over
// its whole domain.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "deblock/output_pass.h"
#include "engine/frame_driver.h"
#include "engine/kernel_set.h"
#include "engine/work_frames.h"
#include "tests/checker/checker.h"
#include "tests/checker/filtered_frames.h"

namespace zidizaz::checker {
namespace {

// The output pass of every fast level against the reference's, on `frame`.
void compareOutputPass(const HostFrame& frame, const Settings& settings, const char* picture) {
    const Outcome recon = codecPassAt(frame, InstructionSet::Reference);
    const Outcome reference = outputPassAt(frame, settings, recon, InstructionSet::Reference);
    Outcome destination;
    destination.destination = reference.destination;
    forEachFastLevel([&](const CheckedLevel& level) {
        CHECK_SAME_OUTCOME(Subject{"output pass", level.level, describeFrame(picture, frame, &settings)}, frame,
                           reference, outputPassAt(frame, settings, recon, level.level));
        if (kernelSetFor(level.level).tiled != nullptr)
            CHECK_SAME_OUTCOME(Subject{"output pass over band tiles", level.level, describeFrame(picture, frame, &settings)},
                               frame, destination, tiledOutputPassAt(frame, settings, recon, level.level));
    });
}

std::int16_t clamp16(std::int64_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

void checkOutputPass() {
    struct Shape {
        std::int32_t width, height, stride;
    };
    // Single pixel, partial macroblocks, a width past one tile of the output
    // pass (128) that is no multiple of 16, strides with padding; a frame
    // wider than the plug-in's work frames and one taller than the output
    // pass's blocks of rows.
    const Shape shapes[] = {{1, 1, 1}, {17, 16, 20}, {37, 23, 41}, {130, 75, 130}, {261, 40, 270}};
    const Settings settings[] = {
        makeSettings(50, 50),       makeSettings(-1, 50),      makeSettings(0, 200),       makeSettings(200, 200),
        makeSettings(70000, 40000), makeSettings(50, 50, 1),   makeSettings(50, 50, 2),    makeSettings(50, 50, 3),
        makeSettings(50, 1),        makeSettings(50, -1),      makeSettings(50, 50, 0, 1), makeSettings(50, 200, 0, 2),
        makeSettings(5000, 200),    makeSettings(2000, 32768), makeSettings(4680, 32769),  makeSettings(-7, 300),
    };
    const test::Picture pictures[] = {test::Picture::Noise, test::Picture::Extremes, test::Picture::Checkerboard,
                                      test::Picture::Natural, test::Picture::NaturalWide};
    std::mt19937 random = randomFor("output pass pictures");
    for (const Shape& shape : shapes)
        for (test::Picture picture : pictures) {
            HostFrame frame(shape.width, shape.height, shape.stride);
            test::fillPicture(frame, picture, random());
            for (const Settings& s : settings) compareOutputPass(frame, s, test::pictureName(picture));
        }

    for (const Shape& shape : {Shape{3840, 12, 3850}, Shape{9, 300, 9}})
        for (test::Picture picture : {test::Picture::Natural, test::Picture::Noise}) {
            HostFrame frame(shape.width, shape.height, shape.stride);
            test::fillPicture(frame, picture, random());
            for (const Settings& s : {makeSettings(50, 50), makeSettings(200, 40000, 2)})
                compareOutputPass(frame, s, test::pictureName(picture));
        }

    // A crop of the first frame of the bundled blocky clip: real texture and
    // real block artefacts.
    HostFrame real(1, 1, 1);
    std::string error = "no picture given (--picture)";
    const bool read = realPicturePath() != nullptr && test::readClipPicture(realPicturePath(), real, error, 3);
    CHECK(read, "the real picture: %s", error.c_str());
    if (read) {
        for (const Settings& s :
             {makeSettings(50, 50), makeSettings(200, 200), makeSettings(10, 200, 1), makeSettings(50, 50, 0, 1)})
            compareOutputPass(real, s, "real picture");
    }
}

// The run test of the vector smoother (deblock/x86/smoother_run_lengths.h)
// takes, for centre c and strength s, b = (c - s <= 0) and a = (c + s >= 0),
// and its 16-bit lanes only where 7D + 14s <= 65520 around a row (D the
// spread of the luma there); the 32-bit lanes elsewhere. Each branch shows
// only on inputs of its own: centres equal to s or -s beside sums of -1..1
// (where b and a change), strengths at the 16-bit limit (4680 is the last one
// a flat row may take in 16 bits), spreads at the limit, and the ends of the
// 16-bit range (where c + s and c - s saturate). Each comes in 16-bit rows
// and, with a spike of -32768 and 32767 in every row, in 32-bit rows. Every
// pixel is smoothed (threshold 40000), so every pixel is a centre.
void checkRunTestFrames() {
    const std::int32_t strengths[] = {-1,    0,     1,     2,     3,     7,     50,        1000, 4679,
                                      4680,  4681,  4682,  4683,  4684,  4685,  4686,      9360, 9361,
                                      32767, 32768, 65534, 65535, 65536, 70000, 0x7fffffff};
    // Luma values drawn at random from a small set: each a multiple of the
    // strength plus a constant.
    struct Term {
        std::int64_t timesStrength, plus;
    };
    struct Family {
        const char* name;
        std::vector<Term> values;
    };
    const Family families[] = {
        {"centres at the strength beside -1..1", {{1, 0}, {1, 0}, {0, -1}, {0, 0}, {0, 1}}},
        {"centres at minus the strength beside -1..1", {{-1, 0}, {-1, 0}, {0, -1}, {0, 0}, {0, 1}}},
        {"means at the strength's edge", {{0, 0}, {1, 0}, {1, 1}, {-1, 0}, {-1, -1}}},
        {"flat", {{0, 1000}}},
        {"flat with one in -1..1", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, -1}, {0, 1}}},
        {"flat at the strength", {{1, 0}}},
        {"top of the range", {{0, 32767}, {0, 32767}, {0, 32766}, {0, 32765}, {-1, 32767}, {-1, 32766}}},
        {"bottom of the range", {{0, -32768}, {0, -32768}, {0, -32767}, {0, -32766}, {1, -32768}, {1, -32767}}},
    };
    const std::int32_t width = 150, height = 40, stride = 153;
    std::mt19937 random = randomFor("run test frames");
    for (std::int32_t strength : strengths)
        for (const Family& family : families) {
            std::vector<std::int16_t> values;
            for (const Term& term : family.values) values.push_back(clamp16(term.timesStrength * strength + term.plus));
            std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
            std::uniform_int_distribution<int> chroma(-2048, 2048);
            HostFrame frame(width, height, stride);
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x)
                    frame.at(x, y) = YcPixel{values[pick(random)], static_cast<std::int16_t>(chroma(random)),
                                             static_cast<std::int16_t>(chroma(random))};
            // Modes 1 and 2 on the strengths at the limit.
            const bool atLimit = strength >= 4679 && strength <= 4686;
            for (std::int32_t mode = 0; mode <= (atLimit ? 2 : 0); ++mode) {
                const Settings s = makeSettings(strength, 40000, mode);
                compareOutputPass(frame, s, family.name);
                HostFrame spiked = frame;
                for (std::int32_t y = 0; y < height; ++y) {
                    spiked.at((y * 7) % width, y).y = -32768;
                    spiked.at((y * 7 + 70) % width, y).y = 32767;
                }
                compareOutputPass(spiked, s, (std::string(family.name) + ", spiked").c_str());
            }
        }

    // Spreads at the 16-bit limit: values 0 and 1 with, in every row, one
    // pixel raised by D, for 7D + 14s just below, at and above 65520.
    for (std::int32_t strength : {0, 1, 100, 4000, 4679, 4680})
        for (std::int32_t over = -2; over <= 12; ++over) {
            const std::int32_t spread = (65520 - 14 * strength) / 7 + over;
            if (spread < 1 || spread > 65535) continue;
            HostFrame frame(width, height, stride);
            std::uniform_int_distribution<int> bit(0, 1);
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x)
                    frame.at(x, y) = YcPixel{clamp16(-16384 + bit(random)), 100, -100};
            for (std::int32_t y = 0; y < height; ++y) frame.at((y * 11) % width, y).y = clamp16(-16384 + spread);
            char name[96];
            std::snprintf(name, sizeof name, "0 and 1 with a spread of %ld", static_cast<long>(spread));
            compareOutputPass(frame, makeSettings(strength, 40000), name);
        }
}

// The output pass into buffers that hold only a band's rows, with nobody
// keeping the residual (what a front end that converts band by band does):
// the same destination as the whole frame, and nothing written beyond each
// band's pixels.
void checkBandBuffers() {
    HostFrame frame(203, 150, 211);
    test::fillPicture(frame, test::Picture::Natural, randomFor("band buffers")());
    const Settings settings[] = {makeSettings(60, 120), makeSettings(50, 50, 0, 1), makeSettings(-1, 80),
                                 makeSettings(50, 0), makeSettings(5000, 200, 2)};
    for (const Settings& s : settings) {
        const Outcome whole = filterAt(frame, s, InstructionSet::Reference);
        forEachLevel([&](InstructionSet level) {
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
            const Subject subject{"output pass into band buffers", level, describeFrame("natural", frame, &s)};
            CHECK_SAME(subject, "destination", whole.destination.data(), assembled.data(), frame.shape.stride,
                       frame.shape.height, frame.shape.stride);
            CHECK(outside, "%s, %s: written beyond the band's pixels", subject.function, instructionSetName(level));
        });
    }
}

namespace {

// The run test without division: 0 <= X_k <= R_k exactly when
// |trunc(S_k / k) - c| <= s.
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

}  // namespace

void checkRunTestArithmetic() {
    // Exhaustive around zero, where truncation changes direction, for every
    // sum that can pass or nearly pass.
    long checked = 0;
    auto differ = [](std::int64_t s, std::int64_t c, std::int64_t k, std::int64_t sum) {
        CHECK(false, "bounds differ for s %lld c %lld k %lld sum %lld", static_cast<long long>(s),
              static_cast<long long>(c), static_cast<long long>(k), static_cast<long long>(sum));
    };
    for (std::int64_t s = 0; s <= 40; ++s)
        for (std::int64_t c = -300; c <= 300; ++c)
            for (std::int64_t k = 1; k <= 7; ++k)
                for (std::int64_t sum = k * (c - s - 2); sum <= k * (c + s + 2); ++sum, ++checked)
                    if (boundsHold(sum, k, c, s) != referenceHolds(sum, k, c, s)) return differ(s, c, k, sum);
    // Far from zero and with the largest strengths, on random sums.
    std::mt19937_64 random(randomFor("run test sums")());
    for (int i = 0; i < 2000000; ++i, ++checked) {
        const std::int64_t k = 1 + static_cast<std::int64_t>(random() % 7);
        const std::int64_t c = static_cast<std::int64_t>(random() % 65536) - 32768;
        const std::int64_t s = static_cast<std::int64_t>(random() % 65536);
        const std::int64_t sum = static_cast<std::int64_t>(random() % (65536 * k)) - 32768 * k;
        if (boundsHold(sum, k, c, s) != referenceHolds(sum, k, c, s)) return differ(s, c, k, sum);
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

}  // namespace zidizaz::checker
