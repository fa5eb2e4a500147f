// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The host's side of the contract: the current setting values, the function
// table with its frame-status query, and the per-frame record. The query
// answers with whatever status the test sets up and logs how it was called;
// every other entry of the table is a trap that counts calls.

#include <cstdint>

#include "plugin/host_abi.h"

namespace zidizaz::host {

inline constexpr int kHostTableEntries = 32;
inline constexpr int kQueryEntry = 16;  // byte offset 64

// The record as the host allocates it: larger than what the plug-in knows.
struct HostFrameRecord {
    FrameRecord record;
    std::int32_t hostPrivate[16];
};

struct QueryLog {
    int calls = 0;
    void* hostHandle = nullptr;
    std::int32_t frameIndex = 0;
    FrameStatus* status = nullptr;
};

class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    std::int32_t sliders[3] = {50, 50, 0};
    std::int32_t checkBoxes[2] = {0, 0};

    // What queryFrameStatus writes into all 16 words of the caller's status
    // record, and what it returns.
    std::uint32_t statusWords[16] = {};
    std::int32_t queryResult = 1;
    QueryLog queryLog;

    const HostFunctionTable* functionTable() const { return reinterpret_cast<const HostFunctionTable*>(table_); }
    // Calls of any table entry other than the query.
    int trapCalls() const;

    // Stores the addresses of the values and of the function table, as a host
    // does after GetFilterTable.
    void attachTo(FilterDescriptor& descriptor) const;

    // A record for a frame: the known words set, every other word of it (and
    // of the host's larger record) filled with a recognisable pattern. The
    // handle is this host, so the query can tell whose frame it is.
    HostFrameRecord makeRecord(YcPixel* source, YcPixel* destination, std::int32_t width, std::int32_t height,
                               std::int32_t stride, std::int32_t frameIndex = 41) const;

    static std::int32_t ZIDIZAZ_CDECL queryFrameStatus(void* hostHandle, std::int32_t frameIndex, FrameStatus* status);

private:
    void* table_[kHostTableEntries];
};

// Calls the frame callback the way the host does.
inline std::int32_t callProcessFrame(FilterDescriptor& descriptor, HostFrameRecord& record) {
    return descriptor.frameCallback(&descriptor, &record.record);
}

}  // namespace zidizaz::host
