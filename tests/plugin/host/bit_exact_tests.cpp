// SPDX-License-Identifier: BSD-2-Clause
// The plug-in's output against the native engine's, bit for bit, on the
// frames write_frame_cases produced: picture frames, random nominal and full
// 16-bit frames, from 1 x 1 to 1920 x 1088, strides wider than the width.
// All cases run in one loaded plug-in, one after another, as a host would
// send them: each must still match the native output of a fresh engine.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <string>
#include <vector>

#include "tests/plugin/host/fake_host.h"
#include "tests/plugin/host/frame_buffers.h"
#include "tests/support/check.h"
#include "tests/plugin/host/host_tests.h"
#include "tests/plugin/host/plugin_library.h"
#include "tests/plugin/frame_cases/frame_case_file.h"

// Calls callback(descriptor, frame) with the stack pointer `misalignment`
// bytes (0, 4, 8 or 12) off the 16-byte alignment GCC keeps: a host built
// with another compiler only promises 4-byte alignment on 32-bit Windows, so
// the plug-in must not rely on more (aligned SSE spills would fault).
extern "C" std::int32_t callWithMisalignedStack(zidizaz::FrameCallback callback, zidizaz::FilterDescriptor* descriptor,
                                                zidizaz::FrameRecord* frame, std::int32_t misalignment);
asm(R"(
    .text
    .globl _callWithMisalignedStack
_callWithMisalignedStack:
    pushl %ebp
    movl %esp, %ebp
    andl $-16, %esp
    subl $8, %esp
    subl 20(%ebp), %esp
    pushl 16(%ebp)
    pushl 12(%ebp)
    call *8(%ebp)
    movl %ebp, %esp
    popl %ebp
    ret
)");

namespace zidizaz::host {
namespace {

using testing::FrameCase;

std::vector<std::string> readManifest(const std::string& directory) {
    std::vector<std::string> names;
    std::ifstream manifest(directory + "/" + testing::kManifestName);
    CHECK(manifest.good(), "cannot read %s/%s (frames from write_frame_cases)", directory.c_str(),
          testing::kManifestName);
    for (std::string line; std::getline(manifest, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

void runCase(FilterDescriptor& descriptor, FakeHost& host, const std::string& name, const FrameCase& frameCase,
             std::int32_t stackMisalignment) {
    const testing::FrameCaseHeader& header = frameCase.header;
    const std::int32_t width = header.width, height = header.height, stride = header.stride;
    host.sliders[kStrengthSlider] = header.strength;
    host.sliders[kThresholdSlider] = header.threshold;
    host.sliders[kModeSlider] = header.mode;
    host.checkBoxes[kMarkedOnlyCheckBox] = 0;
    host.checkBoxes[kShowHighBandCheckBox] = header.showHighBand;

    FrameBuffers frame(width, height, stride, frameCase.source);
    HostFrameRecord record = host.makeRecord(frame.source.data(), frame.destination.data(), width, height, stride);
    const DWORD start = GetTickCount();
    CHECK(callWithMisalignedStack(descriptor.frameCallback, &descriptor, &record.record, stackMisalignment) == 1,
          "%s: processFrame did not return 1", name.c_str());
    const DWORD elapsed = GetTickCount() - start;

    CHECK(record.record.source == frame.destination.data() && record.record.destination == frame.source.data(),
          "%s: buffer addresses not exchanged", name.c_str());
    CHECK(record.record.width == width && record.record.height == height && record.record.stride == stride,
          "%s: the record's shape changed", name.c_str());
    CHECK(frame.sourceUnchanged(), "%s: the source frame changed", name.c_str());
    CHECK(frame.paddingUntouched(), "%s: destination written past the width", name.c_str());
    CHECK(frame.guardsIntact(), "%s: memory in front of a buffer changed", name.c_str());

    const std::vector<YcPixel> output = frame.outputArea();
    std::size_t mismatches = 0, first = 0;
    for (std::size_t i = 0; i < output.size(); ++i)
        if (!(output[i] == frameCase.expected[i]) && mismatches++ == 0) first = i;
    if (mismatches) {
        const std::int32_t x = static_cast<std::int32_t>(first % width), y = static_cast<std::int32_t>(first / width);
        CHECK(false, "%s: %u of %u pixels differ from the native engine; first at (%d, %d): (%d, %d, %d), expected (%d, %d, %d)",
              name.c_str(), static_cast<unsigned>(mismatches), static_cast<unsigned>(output.size()), x, y,
              output[first].y, output[first].cb, output[first].cr, frameCase.expected[first].y,
              frameCase.expected[first].cb, frameCase.expected[first].cr);
    }
    std::printf("  %-52s %4d x %-4d stride %-4d stack+%-2d %s %5lu ms\n", name.c_str(), width, height, stride,
                stackMisalignment, mismatches ? "DIFFERS" : "same   ", elapsed);
}

// Runs the named cases (or those of up to maxPixels pixels) with each of
// the given stack misalignments.
void runCases(const HostContext& context, std::size_t maxPixels, std::initializer_list<std::int32_t> misalignments) {
    PluginLibrary plugin(context.pluginPath);
    if (!plugin.isLoaded()) return;
    FilterDescriptor& descriptor = *plugin.descriptor();
    FakeHost host;
    host.attachTo(descriptor);
    int run = 0;
    for (const std::string& fileName : readManifest(context.casesDir)) {
        if (fileName.compare(0, context.caseFilter.size(), context.caseFilter) != 0) continue;
        FrameCase frameCase;
        const std::string error = testing::readFrameCase(context.casesDir + "/" + fileName, frameCase);
        CHECK(error.empty(), "%s", error.c_str());
        if (!error.empty() || frameCase.expected.size() > maxPixels) continue;
        for (std::int32_t misalignment : misalignments)
            runCase(descriptor, host, fileName.substr(0, fileName.find('.')), frameCase, misalignment);
        ++run;
    }
    CHECK(run > 0, "no frame cases named %s* in %s", context.caseFilter.c_str(), context.casesDir.c_str());
    CHECK(host.queryLog.calls == 0 && host.trapCalls() == 0, "the host was called with the gate off");
}

}  // namespace

void checkBitExactCases(const HostContext& context) { runCases(context, SIZE_MAX, {0}); }

void checkMisalignedStack(const HostContext& context) { runCases(context, 200000, {4, 8, 12}); }

}  // namespace zidizaz::host
