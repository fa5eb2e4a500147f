#pragma once
// SPDX-License-Identifier: BSD-2-Clause
// The frames of a test clip, for the tests and the benchmarks alike: an
// 8-bit 4:2:0 YUV4MPEG2 file (studio range, as the bundled clip and those the
// bench scripts make) in the engine's working values, converted the way the
// library converts such planes: working = round((code - 16) * 4096 / 219) for
// luma and round((code - 128) * 4096 / 224) for chroma, halves away from
// zero, each chroma sample repeated over the pixels it covers.
//
// Header-only and on the standard library alone, so that the 32-bit Windows
// programs (the checker under Wine, bench/plugin_speed.cpp) take it as it is.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/yc_pixel.h"

namespace zidizaz::test {

// One frame, row after row without padding.
struct ClipFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<YcPixel> pixels;

    const YcPixel& at(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// round(numerator / denominator), halves away from zero; denominator > 0.
inline std::int32_t roundedQuotient(std::int32_t numerator, std::int32_t denominator) {
    const std::int32_t magnitude = numerator < 0 ? -numerator : numerator;
    const std::int32_t rounded = (2 * magnitude + denominator) / (2 * denominator);
    return numerator < 0 ? -rounded : rounded;
}

inline std::int16_t lumaFromCode(int code) {
    return static_cast<std::int16_t>(roundedQuotient((code - 16) * 4096, 219));
}
inline std::int16_t chromaFromCode(int code) {
    return static_cast<std::int16_t>(roundedQuotient((code - 128) * 4096, 224));
}

// Up to `maxFrames` frames of the clip at `path`. On failure: no frames, and
// `error` says what is wrong with which file.
inline std::vector<ClipFrame> readClipFrames(const std::string& path, int maxFrames, std::string& error) {
    std::vector<ClipFrame> frames;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path;
        return frames;
    }
    auto readLine = [file](std::string& line) {
        line.clear();
        int c;
        while ((c = std::fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
        return c != EOF;
    };
    auto fail = [&](const std::string& what) {
        std::fclose(file);
        frames.clear();
        error = path + ": " + what;
        return frames;
    };
    std::string header;
    if (!readLine(header) || header.rfind("YUV4MPEG2 ", 0) != 0) return fail("not a YUV4MPEG2 file");
    std::int32_t width = 0, height = 0;
    std::string colourSpace = "420";
    for (std::size_t start = 0; start < header.size();) {
        std::size_t end = header.find(' ', start);
        if (end == std::string::npos) end = header.size();
        const std::string token = header.substr(start, end - start);
        if (token.size() > 1 && token[0] == 'W') width = std::atoi(token.c_str() + 1);
        if (token.size() > 1 && token[0] == 'H') height = std::atoi(token.c_str() + 1);
        if (token.size() > 1 && token[0] == 'C') colourSpace = token.substr(1);
        start = end + 1;
    }
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return fail("unsupported picture size");
    // 4:2:0 with any chroma siting; C420p10 and the like are deeper than 8 bits.
    const std::string siting = colourSpace.rfind("420", 0) == 0 ? colourSpace.substr(3) : "?";
    if (siting != "" && siting != "jpeg" && siting != "mpeg2" && siting != "paldv")
        return fail("only 8-bit 4:2:0 is supported, not C" + colourSpace);
    const std::int32_t chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    const std::size_t lumaBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t chromaBytes = static_cast<std::size_t>(chromaWidth) * static_cast<std::size_t>(chromaHeight);
    std::vector<unsigned char> planes(lumaBytes + 2 * chromaBytes);
    std::string frameLine;
    while (static_cast<int>(frames.size()) < maxFrames && readLine(frameLine)) {
        if (frameLine.rfind("FRAME", 0) != 0) return fail("expected a FRAME marker");
        if (std::fread(planes.data(), 1, planes.size(), file) != planes.size()) return fail("truncated frame");
        ClipFrame frame{width, height, std::vector<YcPixel>(lumaBytes)};
        const unsigned char* cb = planes.data() + lumaBytes;
        const unsigned char* cr = cb + chromaBytes;
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                const std::size_t chroma = static_cast<std::size_t>(y / 2) * chromaWidth + x / 2;
                frame.pixels[static_cast<std::size_t>(y) * width + x] =
                    YcPixel{lumaFromCode(planes[static_cast<std::size_t>(y) * width + x]), chromaFromCode(cb[chroma]),
                            chromaFromCode(cr[chroma])};
            }
        frames.push_back(std::move(frame));
    }
    std::fclose(file);
    if (frames.empty()) {
        error = path + ": no frames";
    }
    return frames;
}

}  // namespace zidizaz::test
