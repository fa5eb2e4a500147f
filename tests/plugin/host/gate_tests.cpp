// SPDX-License-Identifier: BSD-2-Clause
// The marked-frame gate, and where processFrame takes its settings from: the
// host's values, through the descriptor address the host passes.

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/plugin/host/fake_host.h"
#include "tests/plugin/host/frame_buffers.h"
#include "tests/support/check.h"
#include "tests/plugin/host/host_tests.h"
#include "tests/plugin/host/plugin_library.h"

namespace zidizaz::host {
namespace {

constexpr std::int32_t kWidth = 40, kHeight = 24, kStride = 48;

// True when the record differs from `before` in nothing but the exchange of
// the source and destination words.
bool onlyExchanged(const HostFrameRecord& after, const HostFrameRecord& before) {
    HostFrameRecord expected = before;
    expected.record.source = before.record.destination;
    expected.record.destination = before.record.source;
    return std::memcmp(&after, &expected, sizeof after) == 0;
}

bool unchanged(const HostFrameRecord& after, const HostFrameRecord& before) {
    return std::memcmp(&after, &before, sizeof after) == 0;
}

// The call's query, if one was expected: made once, with the record's handle
// and frame index, and a status record of the plug-in's own.
void checkQuery(const char* what, const FakeHost& host, const HostFrameRecord& record, bool expected) {
    CHECK(host.queryLog.calls == (expected ? 1 : 0), "%s: queryFrameStatus called %d times, expected %d", what,
          host.queryLog.calls, expected ? 1 : 0);
    if (!expected || host.queryLog.calls != 1) return;
    CHECK(host.queryLog.hostHandle == record.record.hostHandle, "%s: query got handle %p, expected %p", what,
          host.queryLog.hostHandle, record.record.hostHandle);
    CHECK(host.queryLog.frameIndex == record.record.frameIndex, "%s: query got frame index %d, expected %d", what,
          host.queryLog.frameIndex, record.record.frameIndex);
    const auto* status = reinterpret_cast<const unsigned char*>(host.queryLog.status);
    const auto* recordBytes = reinterpret_cast<const unsigned char*>(&record);
    CHECK(status != nullptr, "%s: query got no status record", what);
    CHECK(status + sizeof(FrameStatus) <= recordBytes || status >= recordBytes + sizeof record,
          "%s: the status record overlaps the frame record", what);
}

}  // namespace

void checkMarkedFrameGate(const HostContext& context) {
    PluginLibrary plugin(context.pluginPath);
    if (!plugin.isLoaded()) return;
    FilterDescriptor& descriptor = *plugin.descriptor();
    FakeHost host;
    host.attachTo(descriptor);
    FrameBuffers frame(kWidth, kHeight, kStride, 7);

    // What the frame becomes with the gate off: the marked frames must match it.
    HostFrameRecord record = host.makeRecord(frame.source.data(), frame.destination.data(), kWidth, kHeight, kStride);
    CHECK(callProcessFrame(descriptor, record) == 1, "processFrame did not return 1");
    const std::vector<YcPixel> reference = frame.outputArea();

    struct GateCase {
        const char* what;
        std::int32_t markedOnly;
        bool hostFunctions;        // whether the descriptor holds the function table
        std::uint32_t statusFlags;  // what the host reports
        std::uint32_t otherStatusWords;
        std::int32_t queryResult;
        bool filtered;
    };
    constexpr GateCase kCases[] = {
        {"off, no function table", 0, false, 0, 0, 1, true},
        {"off, host would report unmarked", 0, true, 0, 0, 1, true},
        {"on (1), every bit but 2", 1, true, 0xFFFFFFFDu, 0, 1, false},
        {"on (2), every bit but 2", 2, true, 0xFFFFFFFDu, 0, 1, false},
        {"on (-1), every bit but 2", -1, true, 0xFFFFFFFDu, 0, 1, false},
        {"on, status all zero", 1, true, 0, 0, 1, false},
        {"on, other words all ones, bit 2 clear", 1, true, 0xFFFFFFFDu, 0xFFFFFFFFu, 1, false},
        {"on, unmarked, query returns 0", 1, true, 0, 0, 0, false},
        {"on (1), exactly 2", 1, true, 2, 0, 1, true},
        {"on (2), exactly 2", 2, true, 2, 0, 1, true},
        {"on (-1), exactly 2", -1, true, 2, 0, 1, true},
        {"on, every bit and word set", 1, true, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, true},
        {"on, marked, query returns 0", 1, true, 2, 0x12345678u, 0, true},
        {"on, marked, query returns -1", 1, true, 2, 0, -1, true},
    };
    std::int32_t frameIndex = 1000;
    for (const GateCase& gate : kCases) {
        frame.resetDestination();
        host.queryLog = {};
        host.checkBoxes[kMarkedOnlyCheckBox] = gate.markedOnly;
        descriptor.hostFunctions = gate.hostFunctions ? host.functionTable() : nullptr;
        for (std::uint32_t& word : host.statusWords) word = gate.otherStatusWords;
        host.statusWords[offsetof(FrameStatus, statusFlags) / 4] = gate.statusFlags;
        host.queryResult = gate.queryResult;
        record = host.makeRecord(frame.source.data(), frame.destination.data(), kWidth, kHeight, kStride,
                                 frameIndex++);
        const HostFrameRecord before = record;

        CHECK(callProcessFrame(descriptor, record) == 1, "%s: processFrame did not return 1", gate.what);
        checkQuery(gate.what, host, before, gate.markedOnly != 0);
        CHECK(frame.sourceUnchanged(), "%s: the source frame changed", gate.what);
        CHECK(frame.guardsIntact(), "%s: memory in front of a buffer changed", gate.what);
        if (gate.filtered) {
            CHECK(onlyExchanged(record, before), "%s: the record was not exactly exchanged", gate.what);
            CHECK(frame.outputArea() == reference, "%s: output differs from the output with the gate off",
                  gate.what);
            CHECK(frame.paddingUntouched(), "%s: destination written past the width", gate.what);
        } else {
            CHECK(unchanged(record, before), "%s: the record changed for a frame turned away", gate.what);
            CHECK(frame.destinationUntouched(), "%s: destination written for a frame turned away", gate.what);
        }
    }
    CHECK(host.trapCalls() == 0, "the plug-in called host functions other than queryFrameStatus");
}

// A host may hand processFrame its own copy of the descriptor: the settings,
// the gate and the function table must all come from that copy.
void checkDescriptorCopy(const HostContext& context) {
    PluginLibrary plugin(context.pluginPath);
    if (!plugin.isLoaded()) return;
    FilterDescriptor& library = *plugin.descriptor();
    FakeHost host;
    FrameBuffers frame(kWidth, kHeight, kStride, 11);

    // Never stored anything into the library's descriptor: a plug-in reading
    // its own words would follow null addresses.
    FilterDescriptor copy = library;
    host.attachTo(copy);
    HostFrameRecord record = host.makeRecord(frame.source.data(), frame.destination.data(), kWidth, kHeight, kStride);
    CHECK(copy.frameCallback(&copy, &record.record) == 1, "processFrame did not return 1");
    const std::vector<YcPixel> reference = frame.outputArea();
    CHECK(record.record.source == frame.destination.data(), "the copy's frame was not exchanged");

    // The library's own descriptor now says something else entirely: high
    // band on, gate on with no function table.
    const std::int32_t otherSliders[3] = {-1, 200, 2};
    const std::int32_t otherCheckBoxes[2] = {1, 1};
    library.sliderValues = otherSliders;
    library.checkBoxValues = otherCheckBoxes;
    library.hostFunctions = nullptr;

    frame.resetDestination();
    record = host.makeRecord(frame.source.data(), frame.destination.data(), kWidth, kHeight, kStride);
    CHECK(copy.frameCallback(&copy, &record.record) == 1, "processFrame did not return 1");
    CHECK(frame.outputArea() == reference, "the settings were not taken from the copy");
    CHECK(host.queryLog.calls == 0, "queried although the copy's gate is off");

    // Gate on in the copy only: the copy's function table is the one asked.
    host.checkBoxes[kMarkedOnlyCheckBox] = 1;
    host.statusWords[offsetof(FrameStatus, statusFlags) / 4] = kFrameMarked;
    frame.resetDestination();
    record = host.makeRecord(frame.source.data(), frame.destination.data(), kWidth, kHeight, kStride);
    CHECK(copy.frameCallback(&copy, &record.record) == 1, "processFrame did not return 1");
    CHECK(host.queryLog.calls == 1, "the copy's function table was not asked (%d calls)", host.queryLog.calls);
    CHECK(frame.outputArea() == reference, "a marked frame via the copy differs from the ungated output");
    CHECK(host.trapCalls() == 0, "the plug-in called host functions other than queryFrameStatus");
}

// "高域確認" is on only when exactly 1.
void checkCheckBoxValues(const HostContext& context) {
    PluginLibrary plugin(context.pluginPath);
    if (!plugin.isLoaded()) return;
    FilterDescriptor& descriptor = *plugin.descriptor();
    FakeHost host;
    host.attachTo(descriptor);
    FrameBuffers frame(kWidth, kHeight, kStride, 13);
    auto outputWith = [&](std::int32_t showHighBand) {
        host.checkBoxes[kShowHighBandCheckBox] = showHighBand;
        frame.resetDestination();
        HostFrameRecord record =
            host.makeRecord(frame.source.data(), frame.destination.data(), kWidth, kHeight, kStride);
        CHECK(callProcessFrame(descriptor, record) == 1, "processFrame did not return 1");
        return frame.outputArea();
    };
    const std::vector<YcPixel> off = outputWith(0);
    CHECK(outputWith(1) != off, "showHighBand 1 gives the same output as 0");
    CHECK(outputWith(2) == off, "showHighBand 2 is not off");
    CHECK(outputWith(-1) == off, "showHighBand -1 is not off");
}

}  // namespace zidizaz::host
