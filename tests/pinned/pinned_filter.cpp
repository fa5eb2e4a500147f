// SPDX-License-Identifier: BSD-2-Clause
// Raw I420 frames from standard input, filtered through the C++ interface as
// YcPixel frames (converted on their own), to standard output:
// pinned_filter_cpp WIDTH HEIGHT STRENGTH THRESHOLD MODE HIGH_BAND ISA THREADS
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "zidizaz/zidizaz.hpp"

// The handler belongs to the whole function body, so an exception from the name lookup, the
// filter's construction or a frame ends as a message and status 1. A wrong argument count gives 2.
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

    zidizaz::Planes source;
    source.width = width;
    source.height = height;
    // The members of one declaration are initialised from left to right, so out can take its size
    // from in.
    std::vector<unsigned char> in(zidizaz::packedFrameSize(source)), out(in.size());
    // Copied while source holds just its geometry; each is then pointed at its own buffer.
    zidizaz::Planes destination = source;
    zidizaz::pointPackedFrame(source, in.data(), in.size());
    zidizaz::pointPackedFrame(destination, out.data(), out.size());
    // Widening width first makes the multiplication run in size_t instead of 32 bits.
    const std::size_t luma = std::size_t(width) * height;
    std::vector<zidizaz_yc_pixel> pixels(luma), filtered(luma);
    // A short read, a partial last frame included, ends the loop with status 0.
    while (std::fread(in.data(), 1, in.size(), stdin) == in.size()) {
        // The stride passed is the width: pixel rows lie without padding, here and in the two
        // calls below.
        zidizaz::planarToYc(source, pixels.data(), width);
        filter.filter(pixels.data(), filtered.data(), width, height, width, settings);
        zidizaz::ycToPlanar(filtered.data(), width, destination);
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
    }
    return 0;
} catch (const std::exception& error) {
    std::cerr << "pinned_filter_cpp: " << error.what() << "\n";
    return 1;
}
