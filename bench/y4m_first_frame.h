// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The benchmarks' picture: frame 0 of an 8-bit 4:2:0 YUV4MPEG2 file (the
// blocky 1080p clip the bench scripts make), studio range, in working values.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/speed/test_pictures.h"

namespace zidizaz::bench {

// Loads one picture: takes the sizes from the W and H fields of the stream header, reads the Y, Cb
// and Cr planes in turn, and repeats each chroma sample over a 2x2 block of pixels. It returns
// false on an unreadable file, a bad header or short data, and replaces the caller's frame only
// once all three planes are in.
inline bool readFirstY4mFrame(const char* path, test::HostFrame& frame) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string header, frameLine;
    std::getline(in, header);
    std::getline(in, frameLine);
    int width = 0, height = 0;
    for (std::size_t i = 0; i + 1 < header.size(); ++i) {
        if (header[i] == ' ' && header[i + 1] == 'W') width = std::atoi(&header[i + 2]);
        if (header[i] == ' ' && header[i + 1] == 'H') height = std::atoi(&header[i + 2]);
    }
    if (width <= 0 || height <= 0 || frameLine.rfind("FRAME", 0) != 0) return false;
    // Rounded up so that an odd size keeps a chroma sample for its last column or row: width 5
    // gives cw 3, and c = 4 reads column 2.
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::vector<unsigned char> y(static_cast<std::size_t>(width) * height), u(static_cast<std::size_t>(cw) * ch),
        v(u.size());
    in.read(reinterpret_cast<char*>(y.data()), static_cast<std::streamsize>(y.size()));
    in.read(reinterpret_cast<char*>(u.data()), static_cast<std::streamsize>(u.size()));
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size()));
    if (!in) return false;
    frame = test::HostFrame(width, height, width);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const std::size_t ci = static_cast<std::size_t>(r / 2) * cw + c / 2;
            // Y codes 16 to 235 become 0 to 4096, and chroma codes 16 to 240 become -2048 to 2048;
            // codes outside go past these ends unclamped.
            frame.at(c, r) = YcPixel{
                static_cast<std::int16_t>(std::lround((y[static_cast<std::size_t>(r) * width + c] - 16) * 4096.0 / 219)),
                static_cast<std::int16_t>(std::lround((u[ci] - 128) * 4096.0 / 224)),
                static_cast<std::int16_t>(std::lround((v[ci] - 128) * 4096.0 / 224))};
        }
    return true;
}

}  // namespace zidizaz::bench
