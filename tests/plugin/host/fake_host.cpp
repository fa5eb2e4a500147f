// SPDX-License-Identifier: BSD-2-Clause
#include "tests/plugin/host/fake_host.h"

#include <cstring>
#include <utility>

#include "tests/support/check.h"

namespace zidizaz::host {
namespace {

// The table entries are plain functions without a `this`, so they reach the host through these two
// globals. Only one FakeHost may therefore exist at a time: a second one would take over the
// pointer and reset the count.
FakeHost* activeHost = nullptr;
int trapCallCount = 0;

// One function is made per table index, so the report can name the entry that was called. The
// variadic cdecl form accepts whatever arguments the caller pushes.
template <int Entry>
std::int32_t ZIDIZAZ_CDECL trapEntry(...) {
    ++trapCallCount;
    test::reportFailure(__FILE__, __LINE__, "the plug-in called host function table entry %d", Entry);
    return 0;
}

template <int... Entries>
void fillTraps(void** table, std::integer_sequence<int, Entries...>) {
    ((table[Entries] = reinterpret_cast<void*>(&trapEntry<Entries>)), ...);
}

}  // namespace

FakeHost::FakeHost() {
    fillTraps(table_, std::make_integer_sequence<int, kHostTableEntries>{});
    // Must follow fillTraps, which puts a trap in this slot too; the other 31 entries stay traps.
    table_[kQueryEntry] = reinterpret_cast<void*>(&FakeHost::queryFrameStatus);
    trapCallCount = 0;
    activeHost = this;
}

FakeHost::~FakeHost() { activeHost = nullptr; }

int FakeHost::trapCalls() const { return trapCallCount; }

// Addresses are stored, not values, so a later change to `sliders` or `checkBoxes` reaches the
// next call without attaching again. This object must outlive every use of the descriptor.
void FakeHost::attachTo(FilterDescriptor& descriptor) const {
    descriptor.sliderValues = sliders;
    descriptor.checkBoxValues = checkBoxes;
    descriptor.hostFunctions = functionTable();
}

HostFrameRecord FakeHost::makeRecord(YcPixel* source, YcPixel* destination, std::int32_t width,
                                     std::int32_t height, std::int32_t stride, std::int32_t frameIndex) const {
    HostFrameRecord host;
    // The fill comes first and covers hostPrivate as well, so that comparing whole records byte by
    // byte reveals a stray write anywhere.
    std::memset(&host, 0xC3, sizeof host);
    host.record.source = source;
    host.record.destination = destination;
    host.record.width = width;
    host.record.height = height;
    host.record.stride = stride;
    host.record.frameIndex = frameIndex;
    host.record.hostHandle = const_cast<FakeHost*>(this);
    return host;
}

std::int32_t ZIDIZAZ_CDECL FakeHost::queryFrameStatus(void* hostHandle, std::int32_t frameIndex,
                                                      FrameStatus* status) {
    // The host is not taken from hostHandle, so a wrong handle is logged for the test to compare
    // and never dereferenced.
    FakeHost* host = activeHost;
    CHECK(host != nullptr, "queryFrameStatus called with no host running");
    if (!host) return 0;
    ++host->queryLog.calls;
    host->queryLog.hostHandle = hostHandle;
    host->queryLog.frameIndex = frameIndex;
    host->queryLog.status = status;
    if (status) std::memcpy(status, host->statusWords, sizeof host->statusWords);
    return host->queryResult;
}

}  // namespace zidizaz::host
