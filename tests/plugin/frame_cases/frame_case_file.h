// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// One test frame for the plug-in's host: the source frame, the settings, and
// the output of the native engine for it. Written by the native build
// (write_frame_cases), read by the 32-bit test host under Wine, which checks
// that the plug-in's output is the same, bit for bit.
//
// File layout, little-endian: FrameCaseHeader, then `sourcePixels` YcPixel
// (the source buffer: stride * (height - 1) + width pixels, the columns past
// the width holding arbitrary values), then `expectedPixels` YcPixel (the
// width x height output, row by row, no padding). A directory of cases has a
// manifest, kManifestName, naming one case file per line in the order to run
// them.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/yc_pixel.h"

namespace zidizaz::testing {

inline constexpr char kFrameCaseMagic[8] = {'Z', 'Z', 'C', 'A', 'S', 'E', '0', '1'};
inline constexpr const char* kManifestName = "cases.txt";

struct FrameCaseHeader {
    char magic[8];
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride;
    std::int32_t strength;
    std::int32_t threshold;
    std::int32_t mode;
    std::int32_t showHighBand;
    std::int32_t sourcePixels;
    std::int32_t expectedPixels;
};
static_assert(sizeof(FrameCaseHeader) == 44);

struct FrameCase {
    FrameCaseHeader header{};
    std::vector<YcPixel> source;
    std::vector<YcPixel> expected;
};

// Pixels a source buffer of this shape needs (the last row ends at its width).
inline std::int64_t sourcePixelsFor(std::int32_t width, std::int32_t height, std::int32_t stride) {
    return static_cast<std::int64_t>(stride) * (height - 1) + width;
}

// Both return an empty string on success, else what went wrong and where.
inline std::string writeFrameCase(const std::string& path, const FrameCase& frameCase) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "cannot create " + path;
    const bool written =
        std::fwrite(&frameCase.header, sizeof frameCase.header, 1, file) == 1 &&
        std::fwrite(frameCase.source.data(), sizeof(YcPixel), frameCase.source.size(), file) ==
            frameCase.source.size() &&
        std::fwrite(frameCase.expected.data(), sizeof(YcPixel), frameCase.expected.size(), file) ==
            frameCase.expected.size();
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return {};
    std::remove(path.c_str());
    return "cannot write " + path;
}

inline std::string readFrameCase(const std::string& path, FrameCase& frameCase) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return "cannot open " + path;
    std::string error;
    FrameCaseHeader& header = frameCase.header;
    if (std::fread(&header, sizeof header, 1, file) != 1) {
        error = path + ": truncated header";
    } else if (std::memcmp(header.magic, kFrameCaseMagic, sizeof kFrameCaseMagic) != 0) {
        error = path + ": not a frame case file";
    } else if (header.width <= 0 || header.height <= 0 || header.stride < header.width ||
               header.sourcePixels != sourcePixelsFor(header.width, header.height, header.stride) ||
               header.expectedPixels != static_cast<std::int64_t>(header.width) * header.height) {
        error = path + ": inconsistent frame shape in header";
    } else {
        frameCase.source.resize(static_cast<std::size_t>(header.sourcePixels));
        frameCase.expected.resize(static_cast<std::size_t>(header.expectedPixels));
        if (std::fread(frameCase.source.data(), sizeof(YcPixel), frameCase.source.size(), file) !=
                frameCase.source.size() ||
            std::fread(frameCase.expected.data(), sizeof(YcPixel), frameCase.expected.size(), file) !=
                frameCase.expected.size()) {
            error = path + ": truncated pixel data";
        }
    }
    std::fclose(file);
    return error;
}

}  // namespace zidizaz::testing
