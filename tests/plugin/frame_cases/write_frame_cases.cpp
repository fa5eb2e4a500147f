// SPDX-License-Identifier: BSD-2-Clause
// Writes the frames the plug-in's test host runs under Wine, each with the
// native engine's output for it, so that the host can check the 32-bit DLL
// against the native build bit for bit.
//
//   write_frame_cases OUTPUT_DIR [PICTURE.y4m]
//
// The picture cases use the frames of PICTURE.y4m (8-bit 4:2:0) when it is
// given, else a synthetic photo-like picture with compression blocking.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/frame_driver.h"
#include "engine/work_frames.h"
#include "tests/plugin/frame_cases/frame_case_file.h"
#include "tests/support/test_clip.h"

namespace zidizaz::testing {
namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "write_frame_cases: %s\n", message.c_str());
    std::exit(1);
}

// A whole picture, stride = width: a test clip's frame or a synthetic one.
using Picture = test::ClipFrame;

std::int16_t clampTo16(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

// Smooth shading, a few soft-edged shapes, fine texture and grain, then
// blocking: every 8x8 block pulled toward its own mean, as a coarse encoder
// leaves it -- the kind of frame the filter exists for.
Picture syntheticPicture(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    Picture picture{width, height, std::vector<YcPixel>(std::size_t(width) * height)};
    std::mt19937 random(seed);
    std::normal_distribution<double> grain(0.0, 12.0);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;
            double luma = 900.0 + 2200.0 * v + 500.0 * std::sin(6.0 * u + 2.0 * v);
            double cb = -300.0 + 500.0 * u;
            double cr = 200.0 - 400.0 * v;
            const double sun = std::hypot(u - 0.7, v - 0.3);
            if (sun < 0.12) {
                const double edge = std::clamp((0.12 - sun) * 60.0, 0.0, 1.0);
                luma += 1200.0 * edge;
                cr += 600.0 * edge;
            }
            const double hill = 0.75 + 0.08 * std::sin(9.0 * u);
            if (v > hill) {
                luma -= 900.0 + 250.0 * std::sin(80.0 * u) * std::sin(60.0 * v);
                cb -= 250.0;
                cr -= 350.0;
            }
            luma += 60.0 * std::sin(0.9 * x) * std::cos(0.7 * y) + grain(random);
            picture.pixels[std::size_t(y) * width + x] = {clampTo16(luma), clampTo16(cb), clampTo16(cr)};
        }
    }
    for (std::int32_t by = 0; by < height; by += 8) {
        for (std::int32_t bx = 0; bx < width; bx += 8) {
            const std::int32_t ex = std::min(bx + 8, width), ey = std::min(by + 8, height);
            double sum[3] = {};
            for (std::int32_t y = by; y < ey; ++y)
                for (std::int32_t x = bx; x < ex; ++x) {
                    const YcPixel& p = picture.at(x, y);
                    sum[0] += p.y, sum[1] += p.cb, sum[2] += p.cr;
                }
            const double count = double(ex - bx) * (ey - by);
            for (std::int32_t y = by; y < ey; ++y)
                for (std::int32_t x = bx; x < ex; ++x) {
                    YcPixel& p = picture.pixels[std::size_t(y) * width + x];
                    p.y = clampTo16(sum[0] / count + 0.35 * (p.y - sum[0] / count));
                    p.cb = clampTo16(sum[1] / count + 0.35 * (p.cb - sum[1] / count));
                    p.cr = clampTo16(sum[2] / count + 0.35 * (p.cr - sum[2] / count));
                }
        }
    }
    return picture;
}

// The picture at the host's largest frame size: cropped when larger,
// mirror-tiled when smaller, so that no seam has a jump.
Picture fitToWorkSize(const Picture& picture) {
    Picture fitted{kWorkWidth, kWorkHeight, std::vector<YcPixel>(std::size_t(kWorkWidth) * kWorkHeight)};
    auto mirror = [](std::int32_t position, std::int32_t size) {
        const std::int32_t period = 2 * size;
        const std::int32_t p = position % period;
        return p < size ? p : period - 1 - p;
    };
    for (std::int32_t y = 0; y < kWorkHeight; ++y)
        for (std::int32_t x = 0; x < kWorkWidth; ++x)
            fitted.pixels[std::size_t(y) * kWorkWidth + x] =
                picture.at(mirror(x, picture.width), mirror(y, picture.height));
    return fitted;
}

using PixelSource = YcPixel (*)(std::mt19937& random);

YcPixel nominalPixel(std::mt19937& random) {
    auto in = [&](std::int32_t low, std::int32_t high) {
        return std::int16_t(low + std::int32_t(random() % std::uint32_t(high - low + 1)));
    };
    return {in(0, 4096), in(-2048, 2048), in(-2048, 2048)};
}

YcPixel fullRangePixel(std::mt19937& random) {
    const std::uint32_t bits = random();
    return {std::int16_t(bits & 0xFFFF), std::int16_t(bits >> 16), std::int16_t(random() & 0xFFFF)};
}

// Constant chroma over lightly noisy luma: the runs of the smoother end at
// random lengths, so the normalising weight takes many values, and a constant
// sum over a weight is where double rounding shows first (x87 intermediates
// or a fused multiply-add would give a different truncation).
YcPixel flatChromaPixel(std::mt19937& random) {
    return {std::int16_t(2000 + std::int32_t(random() % 81) - 40), 301, -517};
}

struct CaseSettings {
    std::int32_t strength = 50;
    std::int32_t threshold = 50;
    std::int32_t mode = 0;
    std::int32_t showHighBand = 0;
};

class CaseWriter {
public:
    explicit CaseWriter(std::filesystem::path directory) : directory_(std::move(directory)) {}

    // A width x height frame with row stride `stride`: the pixels of the area
    // come from `area`, shifted by (offsetX, offsetY) when it is a picture;
    // the columns past the width are filled with noise, which must not show.
    void addPictureCase(const std::string& name, const Picture& picture, std::int32_t offsetX,
                        std::int32_t offsetY, std::int32_t width, std::int32_t height, std::int32_t stride,
                        const CaseSettings& settings) {
        FrameCase frameCase = emptyCase(width, height, stride, settings);
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                frameCase.source[std::size_t(y) * stride + x] = picture.at(offsetX + x, offsetY + y);
        finish(name, frameCase);
    }

    void addRandomCase(const std::string& name, PixelSource pixelSource, std::int32_t width, std::int32_t height,
                       std::int32_t stride, const CaseSettings& settings) {
        FrameCase frameCase = emptyCase(width, height, stride, settings);
        std::mt19937 random(std::uint32_t(width * 7919 + height * 104729 + stride * 13 + settings.mode));
        for (YcPixel& pixel : frameCase.source) pixel = pixelSource(random);
        finish(name, frameCase);
    }

    void writeManifest() const {
        const std::string path = (directory_ / kManifestName).string();
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (!file) fail("cannot create " + path);
        for (const std::string& name : names_) std::fprintf(file, "%s\n", name.c_str());
        if (std::fclose(file) != 0) fail("cannot write " + path);
    }

    std::size_t count() const { return names_.size(); }

private:
    FrameCase emptyCase(std::int32_t width, std::int32_t height, std::int32_t stride,
                        const CaseSettings& settings) {
        FrameCase frameCase;
        std::copy(std::begin(kFrameCaseMagic), std::end(kFrameCaseMagic), frameCase.header.magic);
        frameCase.header.width = width;
        frameCase.header.height = height;
        frameCase.header.stride = stride;
        frameCase.header.strength = settings.strength;
        frameCase.header.threshold = settings.threshold;
        frameCase.header.mode = settings.mode;
        frameCase.header.showHighBand = settings.showHighBand;
        frameCase.header.sourcePixels = std::int32_t(sourcePixelsFor(width, height, stride));
        frameCase.header.expectedPixels = width * height;
        frameCase.source.resize(std::size_t(frameCase.header.sourcePixels));
        std::mt19937 padding{std::uint32_t(stride)};
        for (YcPixel& pixel : frameCase.source) pixel = fullRangePixel(padding);
        return frameCase;
    }

    // The expected output: the native engine's reference kernels (the plain
    // code the fast ones are checked against) on freshly zeroed work frames,
    // the state of a just-loaded plug-in.
    void finish(const std::string& name, FrameCase& frameCase) {
        const FrameCaseHeader& header = frameCase.header;
        const FrameShape shape{header.width, header.height, header.stride};
        const Settings settings{header.strength, header.threshold, header.mode, header.showHighBand};
        auto work = std::make_unique<FixedWorkFrames>();
        if (!work->context().fits(shape)) fail(name + ": frame larger than the work frames");
        std::vector<YcPixel> destination(frameCase.source.size());
        filterFrame(frameCase.source.data(), destination.data(), shape, settings, work->context(),
                    InstructionSet::Reference);
        frameCase.expected.resize(std::size_t(header.width) * header.height);
        for (std::int32_t y = 0; y < header.height; ++y)
            std::copy_n(destination.begin() + std::ptrdiff_t(y) * header.stride, header.width,
                        frameCase.expected.begin() + std::ptrdiff_t(y) * header.width);
        const std::string fileName = name + ".zzcase";
        const std::string error = writeFrameCase((directory_ / fileName).string(), frameCase);
        if (!error.empty()) fail(error);
        names_.push_back(fileName);
    }

    std::filesystem::path directory_;
    std::vector<std::string> names_;
};

}  // namespace
}  // namespace zidizaz::testing

int main(int argc, char** argv) {
    using namespace zidizaz;
    using namespace zidizaz::testing;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: write_frame_cases OUTPUT_DIR [PICTURE.y4m]\n");
        return 2;
    }
    const std::filesystem::path directory = argv[1];

    // The clip's frames at their own size, or synthetic ones; `large` is the
    // first of them at the largest frame size.
    std::vector<Picture> frames;
    if (argc == 3) {
        std::string error;
        frames = test::readClipFrames(argv[2], 3, error);
        if (frames.empty()) fail(error);
    } else {
        const Picture synthetic = syntheticPicture(kWorkWidth, kWorkHeight, 1);
        for (std::int32_t i = 0; i < 3; ++i) {
            Picture frame{448, 336, {}};
            for (std::int32_t y = 0; y < frame.height; ++y)
                for (std::int32_t x = 0; x < frame.width; ++x)
                    frame.pixels.push_back(synthetic.at(600 + 3 * i + x, 300 + 7 * i + y));
            frames.push_back(std::move(frame));
        }
    }
    const Picture large = fitToWorkSize(frames[0]);

    // The picture driven far beyond the nominal range, toward both ends of
    // the 16-bit range, where the sums and products of the engine are largest.
    Picture loud = large;
    for (YcPixel& pixel : loud.pixels) {
        pixel.y = std::int16_t((pixel.y - 2048) * 15);
        pixel.cb = std::int16_t(pixel.cb * 15);
        pixel.cr = std::int16_t(pixel.cr * 15);
    }

    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) fail("cannot create " + directory.string() + ": " + error.message());
    CaseWriter writer(directory);
    const CaseSettings defaults;
    const CaseSettings wide{200, 200, 0, 0};

    // Small frames first and again after the largest ones: a call must not
    // depend on what earlier calls left in the work frames.
    writer.addRandomCase("nominal_1x1", nominalPixel, 1, 1, 1, wide);
    writer.addRandomCase("nominal_17x16", nominalPixel, 17, 16, 17, wide);
    writer.addPictureCase("picture_33x31_stride40", large, 600, 300, 33, 31, 40, defaults);

    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Picture& frame = frames[i];
        writer.addPictureCase("picture_" + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                                  "_frame" + std::to_string(i),
                              frame, 0, 0, frame.width, frame.height, frame.width, defaults);
    }
    writer.addPictureCase("picture_1920x1088", large, 0, 0, kWorkWidth, kWorkHeight, kWorkWidth, defaults);
    writer.addRandomCase("nominal_1920x1088", nominalPixel, kWorkWidth, kWorkHeight, kWorkWidth, wide);
    // Random 16-bit values leave no pixel to smooth; the high-band view shows
    // the codec pass and the residual instead, wrap-around included.
    writer.addRandomCase("fullrange_1920x1088_highband", fullRangePixel, kWorkWidth, kWorkHeight, kWorkWidth,
                         {200, 200, 0, 1});

    writer.addRandomCase("flatchroma_1920x1088", flatChromaPixel, kWorkWidth, kWorkHeight, kWorkWidth,
                         {20, 200, 0, 0});
    writer.addRandomCase("flatchroma_97x61_mode1", flatChromaPixel, 97, 61, 97, {20, 200, 1, 0});
    writer.addRandomCase("flatchroma_97x61_mode2", flatChromaPixel, 97, 61, 104, {20, 200, 2, 0});

    writer.addRandomCase("nominal_1x1_again", nominalPixel, 1, 1, 1, wide);
    writer.addRandomCase("nominal_16x17", nominalPixel, 16, 17, 16, wide);
    writer.addRandomCase("nominal_1920x1", nominalPixel, kWorkWidth, 1, kWorkWidth, wide);
    writer.addRandomCase("nominal_1x1088_stride3", nominalPixel, 1, kWorkHeight, 3, wide);
    writer.addRandomCase("fullrange_37x29_stride50", fullRangePixel, 37, 29, 50, wide);
    writer.addRandomCase("fullrange_240x135", fullRangePixel, 240, 135, 240, wide);
    writer.addPictureCase("loud_picture_320x240", loud, 500, 400, 320, 240, 320, wide);
    writer.addPictureCase("loud_picture_320x240_highband", loud, 500, 400, 320, 240, 320, {200, 200, 0, 1});
    writer.addPictureCase("picture_1917x1085_stride1920", large, 2, 1, 1917, 1085, kWorkWidth, defaults);

    // Every setting on a picture crop with a stride wider than its width.
    struct Variant {
        const char* name;
        CaseSettings settings;
    };
    const Variant variants[] = {
        {"defaults", defaults},
        {"mode1", {50, 50, 1, 0}},
        {"mode2", {50, 50, 2, 0}},
        {"mode3", {50, 50, 3, 0}},
        {"strength_minus1", {-1, 50, 0, 0}},
        {"strength0", {0, 50, 0, 0}},
        {"strength200_threshold200", {200, 200, 0, 0}},
        {"threshold_minus1", {50, -1, 0, 0}},
        {"threshold0", {50, 0, 0, 0}},
        {"highband", {50, 50, 0, 1}},
        {"highband2_is_off", {50, 50, 0, 2}},
        {"highband_minus1_is_off", {50, 50, 0, -1}},
    };
    for (const Variant& variant : variants)
        writer.addPictureCase(std::string("picture_321x243_stride336_") + variant.name, large, 800, 500,
                              321, 243, 336, variant.settings);

    writer.writeManifest();
    std::printf("write_frame_cases: %zu cases in %s (%s)\n", writer.count(), directory.string().c_str(),
                argc == 3 ? argv[2] : "synthetic picture");
    return 0;
}
