// SPDX-License-Identifier: BSD-2-Clause
// filter_yuv420p10: deblocks raw 10-bit 4:2:0 video (ffmpeg's yuv420p10le:
// 16-bit little-endian words), frames from standard input to standard output,
// with the C++ interface: the filter owns its context, failures throw.
//
//   ffmpeg -i in.mkv -f rawvideo -pix_fmt yuv420p10le - | filter_yuv420p10 1920 1080 --threads 4 > out.yuv
//
// usage: filter_yuv420p10 WIDTH HEIGHT [--threads N] [--isa reference|sse2|avx2|avx512|best] [--full-range]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <zidizaz/zidizaz.hpp>

int main(int argc, char** argv) try {
    if (argc < 3) {
        std::cerr << "usage: filter_yuv420p10 WIDTH HEIGHT [--threads N] [--isa LEVEL] [--full-range]\n";
        return 2;
    }
    const std::int32_t width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    zidizaz::FilterOptions options;
    options.max_width = width;
    options.max_height = height;
    bool fullRange = false;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--threads" && i + 1 < argc) options.threads = std::atoi(argv[++i]);
        else if (option == "--isa" && i + 1 < argc) options.isa = zidizaz::isaFromName(argv[++i]);
        else if (option == "--full-range") fullRange = true;
        else throw std::runtime_error("unknown option " + option);
    }
    zidizaz::Filter filter(options);
    std::cerr << "filtering at " << zidizaz::isaName(filter.isa()) << " on " << filter.threads() << " threads\n";

    // The planes of one frame, back to back, as the library lays them out.
    zidizaz::Planes source;
    source.width = width;
    source.height = height;
    source.chroma = ZIDIZAZ_CHROMA_420;
    source.bit_depth = 10;
    source.range = fullRange ? ZIDIZAZ_RANGE_FULL : ZIDIZAZ_RANGE_LIMITED;
    const std::size_t frameBytes = zidizaz::packedFrameSize(source);
    std::vector<std::uint16_t> in(frameBytes / 2), out(in.size());
    zidizaz::Planes destination = source;
    zidizaz::pointPackedFrame(source, in.data(), frameBytes);
    zidizaz::pointPackedFrame(destination, out.data(), frameBytes);

    const zidizaz::FilterSettings settings;  // the defaults
    // (words in the machine's byte order: little-endian, as the file has them, on x86)
    while (std::fread(in.data(), 1, frameBytes, stdin) == frameBytes) {
        filter.filter(source, destination, settings);
        if (std::fwrite(out.data(), 1, frameBytes, stdout) != frameBytes) throw std::runtime_error("cannot write");
    }
    return 0;
} catch (const std::exception& error) {
    std::cerr << "filter_yuv420p10: " << error.what() << "\n";
    return 1;
}
