// SPDX-License-Identifier: BSD-2-Clause
// Raw I420 frames from standard input, filtered through the C++ interface as
// YcPixel frames (converted on their own), to standard output:
// pinned_filter_cpp WIDTH HEIGHT STRENGTH THRESHOLD MODE HIGH_BAND ISA THREADS
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "zidizaz/zidizaz.hpp"

// Each frame is unpacked from the input planes to pixels, filtered from one pixel buffer into
// another, and packed into the output planes. The plane descriptions are built once and point into
// the byte vectors, so those must not be resized while the loop runs. An exception derived from
// std::exception thrown anywhere in the body ends in the handler below, with exit status 1.
int main(int argc, char** argv) try {
    if (argc != 9) return 2;
    const std::int32_t width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    zidizaz::FilterSettings settings;
    settings.strength = std::atoi(argv[3]);
    settings.threshold = std::atoi(argv[4]);
    settings.mode = std::atoi(argv[5]);
    settings.show_high_band = std::atoi(argv[6]);
    zidizaz::FilterOptions options;
    options.max_width = width;
    options.max_height = height;
    options.isa = zidizaz::isaFromName(argv[7]);
    options.threads = std::atoi(argv[8]);
    zidizaz::Filter filter(options);

    const std::size_t luma = std::size_t(width) * height;
    const std::int32_t chromaWidth = (width + 1) / 2;
    // Halves round up so that an odd last column or row keeps its chroma: 5x3 gives 3 * 2 = 6
    // samples a plane, and 15 + 2 * 6 = 27 bytes a frame.
    const std::size_t chroma = std::size_t(chromaWidth) * ((height + 1) / 2);
    std::vector<unsigned char> in(luma + 2 * chroma), out(in.size());
    auto i420 = [&](std::vector<unsigned char>& bytes) {
        zidizaz::Planes frame;
        frame.width = width;
        frame.height = height;
        frame.chroma = ZIDIZAZ_CHROMA_420;
        frame.bit_depth = 8;
        frame.range = ZIDIZAZ_RANGE_LIMITED;
        frame.data[0] = bytes.data();
        frame.data[1] = bytes.data() + luma;
        frame.data[2] = bytes.data() + luma + chroma;
        frame.stride[0] = width;
        frame.stride[1] = frame.stride[2] = chromaWidth;
        return frame;
    };
    const zidizaz::Planes source = i420(in), destination = i420(out);
    // A pixel carries its own chroma, so there is one for each luma sample, and the row stride is
    // the width.
    std::vector<zidizaz_yc_pixel> pixels(luma), filtered(luma);
    while (std::fread(in.data(), 1, in.size(), stdin) == in.size()) {
        zidizaz::planarToYc(source, pixels.data(), width);
        filter.filter(pixels.data(), filtered.data(), width, height, width, settings);
        zidizaz::ycToPlanar(filtered.data(), width, destination);
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
    }
    return 0;
} catch (const std::exception& error) {
    // The locals of main are already destroyed here, so only the exception may be used.
    std::cerr << "pinned_filter_cpp: " << error.what() << "\n";
    return 1;
}
