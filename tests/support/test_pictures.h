// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Pictures for the checker and the benchmarks: a test clip's first frame,
// or synthetic ones, seeded so that every run sees the same pixels:
//  - noise over the whole 16-bit range, or over its two extremes only;
//  - checkerboards of 0 and 4096 (every run test fails or holds at once);
//  - a natural-looking picture with block artefacts: smooth shading, edges,
//    texture and noise, coded coarsely in 8x8 blocks so that flat areas show
//    steps at block borders, as over-compressed video does.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/frame_view.h"
#include "common/yc_pixel.h"
#include "tests/support/test_clip.h"

namespace zidizaz::test {

// A host frame of width x height with a stride of its own; the columns and
// rows beyond the picture hold a marker value that no pass may change.
struct HostFrame {
    static constexpr YcPixel kMarker{12345, 30001, -30001};

    HostFrame(std::int32_t width, std::int32_t height, std::int32_t stride)
        : shape{width, height, stride}, pixels(static_cast<std::size_t>(stride) * (height + 1) + 8, kMarker) {}

    YcPixel& at(std::int32_t x, std::int32_t y) { return pixels[static_cast<std::size_t>(y) * shape.stride + x]; }
    YcPixel* data() { return pixels.data(); }
    const YcPixel* data() const { return pixels.data(); }

    FrameShape shape;
    std::vector<YcPixel> pixels;
};

// The first frame of the clip at `path` as a host frame whose rows are
// `padding` pixels wider than the picture; false (with `error` saying why)
// when it cannot be read.
inline bool readClipPicture(const std::string& path, HostFrame& frame, std::string& error, std::int32_t padding = 0) {
    const std::vector<ClipFrame> frames = readClipFrames(path, 1, error);
    if (frames.empty()) return false;
    const ClipFrame& clip = frames.front();
    frame = HostFrame(clip.width, clip.height, clip.width + padding);
    for (std::int32_t y = 0; y < clip.height; ++y)
        for (std::int32_t x = 0; x < clip.width; ++x) frame.at(x, y) = clip.at(x, y);
    return true;
}

enum class Picture { Noise, Extremes, Checkerboard, Natural, NaturalWide };

inline const char* pictureName(Picture picture) {
    switch (picture) {
        case Picture::Noise: return "noise";
        case Picture::Extremes: return "extremes";
        case Picture::Checkerboard: return "checkerboard";
        case Picture::Natural: return "natural";
        case Picture::NaturalWide: return "natural-wide";
    }
    return "?";
}

inline std::int16_t clamp16(double v) {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Natural-looking luma in 0..4096 and chroma in about -2048..2048; `gain`
// scales the picture around mid-grey (gain 4 reaches far outside the nominal
// ranges, so the smoother's 16-bit shortcuts must give way).
inline void fillNatural(HostFrame& frame, std::uint32_t seed, double gain = 1.0) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 10.0);
    const std::int32_t w = frame.shape.width, h = frame.shape.height;
    const double cx = 0.37 * w, cy = 0.55 * h, radius = 0.3 * (w < h ? w : h);
    std::vector<double> luma(static_cast<std::size_t>(w) * h), cb(luma.size()), cr(luma.size());
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / (w > 1 ? w - 1 : 1), v = static_cast<double>(y) / (h > 1 ? h - 1 : 1);
            double l = 900 + 1800 * u + 700 * std::sin(6.0 * v + 2.0 * u);  // sky-like shading
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy < radius * radius) l = 3000 - 0.8 * dy;  // a disc with a sharp rim
            if (y > 0.75 * h) l = 1500 + 300 * std::sin(0.9 * x) * std::sin(0.7 * y);  // textured ground
            if ((x / 37 + y / 23) % 11 == 0) l += 400;  // a few hard-edged patches
            luma[static_cast<std::size_t>(y) * w + x] = l + noise(rng);
            cb[static_cast<std::size_t>(y) * w + x] = 300 * std::cos(3 * u) - 200 * v + noise(rng);
            cr[static_cast<std::size_t>(y) * w + x] = -250 * std::sin(4 * v) + 150 * u + noise(rng);
        }
    }
    // Coarse block coding: each 8x8 block keeps its mean plus a damped part
    // of its detail, which leaves steps at the block borders.
    auto blockCode = [&](std::vector<double>& plane, double keep) {
        for (std::int32_t by = 0; by < h; by += 8) {
            for (std::int32_t bx = 0; bx < w; bx += 8) {
                double sum = 0;
                int n = 0;
                for (std::int32_t y = by; y < by + 8 && y < h; ++y)
                    for (std::int32_t x = bx; x < bx + 8 && x < w; ++x, ++n) sum += plane[static_cast<std::size_t>(y) * w + x];
                const double mean = std::round(sum / n / 32) * 32;
                for (std::int32_t y = by; y < by + 8 && y < h; ++y)
                    for (std::int32_t x = bx; x < bx + 8 && x < w; ++x) {
                        double& p = plane[static_cast<std::size_t>(y) * w + x];
                        p = mean + keep * (p - sum / n);
                    }
            }
        }
    };
    blockCode(luma, 0.6);
    blockCode(cb, 0.3);
    blockCode(cr, 0.3);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            frame.at(x, y) = YcPixel{clamp16(2048 + gain * (luma[i] - 2048)), clamp16(gain * cb[i]), clamp16(gain * cr[i])};
        }
}

inline void fillPicture(HostFrame& frame, Picture picture, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::int32_t w = frame.shape.width, h = frame.shape.height;
    auto any16 = [&rng] { return static_cast<std::int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(rng)); };
    auto extreme = [&rng] { return static_cast<std::int16_t>((rng() & 1) ? 32767 : -32768); };
    switch (picture) {
        case Picture::Noise:
            for (std::int32_t y = 0; y < h; ++y)
                for (std::int32_t x = 0; x < w; ++x) frame.at(x, y) = YcPixel{any16(), any16(), any16()};
            return;
        case Picture::Extremes:
            for (std::int32_t y = 0; y < h; ++y)
                for (std::int32_t x = 0; x < w; ++x) frame.at(x, y) = YcPixel{extreme(), extreme(), extreme()};
            return;
        case Picture::Checkerboard:
            for (std::int32_t y = 0; y < h; ++y)
                for (std::int32_t x = 0; x < w; ++x) {
                    const std::int16_t v = ((x + y) & 1) ? 4096 : 0;
                    frame.at(x, y) = YcPixel{v, static_cast<std::int16_t>(v - 2048), static_cast<std::int16_t>(2048 - v)};
                }
            return;
        case Picture::Natural: fillNatural(frame, seed); return;
        case Picture::NaturalWide: fillNatural(frame, seed, 4.0); return;
    }
}

}  // namespace zidizaz::test
