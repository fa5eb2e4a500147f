// SPDX-License-Identifier: BSD-2-Clause
// Frames the plug-in does not filter: an empty area (exchanged, nothing
// touched) and frames larger than its work frames (turned away like an
// unmarked frame: nothing touched, not exchanged). Their buffer addresses
// point at no-access memory, so any read or write of them faults.

#include <climits>
#include <cstdint>
#include <cstring>

#include "tests/plugin/host/fake_host.h"
#include "tests/plugin/host/guarded_pixels.h"
#include "tests/support/check.h"
#include "tests/plugin/host/host_tests.h"
#include "tests/plugin/host/plugin_library.h"

namespace zidizaz::host {
namespace {

struct UntouchedFrame {
    const char* what;
    std::int32_t width, height, stride;
};

// Runs each frame through processFrame with buffers nobody may touch and
// checks the record: exchanged or not, and otherwise unchanged.
template <std::size_t N>
void runUntouchedFrames(const HostContext& context, const UntouchedFrame (&frames)[N], bool exchanged,
                        std::int32_t markedOnly) {
    PluginLibrary plugin(context.pluginPath);
    if (!plugin.isLoaded()) return;
    FilterDescriptor& descriptor = *plugin.descriptor();
    FakeHost host;
    host.attachTo(descriptor);
    host.checkBoxes[kMarkedOnlyCheckBox] = markedOnly;
    host.statusWords[offsetof(FrameStatus, statusFlags) / 4] = kFrameMarked;
    YcPixel* source = GuardedPixels::noAccessAddress();
    YcPixel* destination = source + 1000;
    for (const UntouchedFrame& frame : frames) {
        host.queryLog = {};
        HostFrameRecord record = host.makeRecord(source, destination, frame.width, frame.height, frame.stride);
        HostFrameRecord expected = record;
        if (exchanged) std::swap(expected.record.source, expected.record.destination);
        CHECK(callProcessFrame(descriptor, record) == 1, "%s: processFrame did not return 1", frame.what);
        CHECK(std::memcmp(&record, &expected, sizeof record) == 0, "%s: record %s", frame.what,
              exchanged ? "not exactly exchanged" : "changed, expected untouched and not exchanged");
        CHECK(host.queryLog.calls == (markedOnly ? 1 : 0), "%s: %d queries", frame.what, host.queryLog.calls);
    }
    CHECK(host.trapCalls() == 0, "the plug-in called host functions other than queryFrameStatus");
}

}  // namespace

void checkEmptyFrames(const HostContext& context) {
    static constexpr UntouchedFrame kFrames[] = {
        {"0 x 5", 0, 5, 5},
        {"5 x 0", 5, 0, 5},
        {"0 x 0", 0, 0, 0},
        {"-1 x 5", -1, 5, 5},
        {"5 x -1", 5, -1, 5},
        {"INT_MIN x INT_MIN", INT_MIN, INT_MIN, INT_MIN},
        // The empty area is decided before the size limit.
        {"1921 x 0", 1921, 0, 1921},
        {"0 x 1089", 0, 1089, 16},
        {"-5 x 5000", -5, 5000, -5},
    };
    runUntouchedFrames(context, kFrames, true, 0);
    // Past an open gate (marked frame) the rule is the same.
    runUntouchedFrames(context, kFrames, true, 1);
}

void checkFramesBeyondLimit(const HostContext& context) {
    static constexpr UntouchedFrame kFrames[] = {
        {"1921 x 1088", 1921, 1088, 1921},
        {"1920 x 1089", 1920, 1089, 1920},
        {"1921 x 1089", 1921, 1089, 1921},
        {"1921 x 1", 1921, 1, 1921},
        {"1 x 1089", 1, 1089, 1},
        {"3840 x 16", 3840, 16, 3840},
        {"3840 x 2160", 3840, 2160, 3840},
        {"INT_MAX x INT_MAX", INT_MAX, INT_MAX, INT_MAX},
    };
    runUntouchedFrames(context, kFrames, false, 0);
    runUntouchedFrames(context, kFrames, false, 1);
}

}  // namespace zidizaz::host
