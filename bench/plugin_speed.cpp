// SPDX-License-Identifier: BSD-2-Clause
// Times the plug-in DLL the way the host drives it: LoadLibrary, the export
// GetFilterTable, then processFrame on a 1080p frame, over and over, on one
// thread. Built for 32-bit Windows and run under Wine by bench/time-plugin.sh.
//   plugin_speed.exe PATH\zidizaz.dll [CLIP.y4m] [FRAMES]
// Prints ms per frame and frames per second (the best of five runs).

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "plugin/host_abi.h"
#include "tests/support/test_pictures.h"

using zidizaz::FilterDescriptor;
using zidizaz::FrameRecord;
using zidizaz::YcPixel;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: plugin_speed.exe zidizaz.dll [clip.y4m] [frames]\n");
        return 2;
    }
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    using GetFilterTable = FilterDescriptor*(ZIDIZAZ_CDECL*)();
    auto getFilterTable = reinterpret_cast<GetFilterTable>(reinterpret_cast<void*>(GetProcAddress(module, "GetFilterTable")));
    if (getFilterTable == nullptr) {
        std::fprintf(stderr, "no GetFilterTable in %s\n", argv[1]);
        return 1;
    }
    FilterDescriptor* descriptor = getFilterTable();
    static const std::int32_t sliders[3] = {50, 50, 0};
    static const std::int32_t checkBoxes[2] = {0, 0};
    descriptor->sliderValues = sliders;
    descriptor->checkBoxValues = checkBoxes;

    zidizaz::test::HostFrame source(1920, 1080, 1920);
    const char* origin = "synthetic natural picture";
    std::string error;
    if (argc > 2 && zidizaz::test::readClipPicture(argv[2], source, error)) {
        origin = argv[2];
    } else {
        if (argc > 2) std::fprintf(stderr, "%s; a synthetic picture instead\n", error.c_str());
        zidizaz::test::fillPicture(source, zidizaz::test::Picture::Natural, 1);
    }
    zidizaz::test::HostFrame destination(source.shape.width, source.shape.height, source.shape.stride);
    const int frames = argc > 3 ? std::atoi(argv[3]) : 30;

    FrameRecord record{};
    record.width = source.shape.width;
    record.height = source.shape.height;
    record.stride = source.shape.stride;
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            record.source = source.data();
            record.destination = destination.data();
            descriptor->frameCallback(descriptor, &record);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) best = seconds;
    }
    std::printf("zidizaz.dll, %dx%d (%s), default settings, one thread: %.2f ms/frame, %.1f frames/s\n",
                source.shape.width, source.shape.height, origin, 1000.0 * best / frames, frames / best);
    FreeLibrary(module);
    return 0;
}
