// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The records that cross the boundary between the host video editor and the
// plug-in, laid out exactly as the host reads and writes them: little-endian
// sequences of 32-bit words (a signed integer or a 32-bit address) at fixed
// byte offsets. Words the plug-in neither stores nor reads are kept as
// `unused*` members so that every named field sits at its host offset.
//
// Only the 32-bit Windows build can talk to the host; there the layout is
// pinned down by the static_asserts at the end of this file. Native builds
// may include this header (addresses are then wider), but nothing there
// exchanges these records with a host.

#include <cstddef>
#include <cstdint>

#include "common/yc_pixel.h"

// Every function that crosses the boundary uses the C calling convention of
// 32-bit Windows: arguments pushed last to first, removed by the caller.
#if defined(_WIN32) && !defined(_WIN64)
#define ZIDIZAZ_CDECL __cdecl
#else
#define ZIDIZAZ_CDECL
#endif

namespace zidizaz {

// The host's per-frame record. The host owns it, and its full size is the
// host's: the plug-in touches only the named words below.
struct FrameRecord {
    std::int32_t unused0;
    YcPixel* source;       // the frame to filter; exchanged with destination after a processed call
    YcPixel* destination;  // a buffer of the same shape that receives the filtered frame
    std::int32_t width;    // pixels per row to process
    std::int32_t height;   // rows to process
    std::int32_t stride;   // pixels (not bytes) from one row to the next, for both buffers
    std::int32_t unused24;
    std::int32_t frameIndex;  // handed back unchanged to queryFrameStatus
    std::int32_t unused32[7];
    void* hostHandle;  // opaque to the plug-in; handed back unchanged to queryFrameStatus
};

// Filled by the host's queryFrameStatus into storage the caller provides.
inline constexpr std::uint32_t kFrameMarked = 2;  // bit of statusFlags: the host has marked the frame

struct FrameStatus {
    std::int32_t unused0[6];
    std::uint32_t statusFlags;  // only the bit kFrameMarked is read
    std::int32_t unused28[9];
};

// queryFrameStatus(hostHandle, frameIndex, &status): fills `status`; its
// result carries no meaning for the plug-in.
using QueryFrameStatus = std::int32_t(ZIDIZAZ_CDECL*)(void* hostHandle, std::int32_t frameIndex,
                                                      FrameStatus* status);

// The host's table of function addresses. The plug-in calls the seventeenth
// entry and no other; the table may be longer than the part declared here.
struct HostFunctionTable {
    void* unusedEntries[16];
    QueryFrameStatus queryFrameStatus;
};

struct FilterDescriptor;

// processFrame(descriptor, frame): always returns 1.
using FrameCallback = std::int32_t(ZIDIZAZ_CDECL*)(FilterDescriptor* descriptor, FrameRecord* frame);
// initFilter: returns 1 whatever the host passes. cdecl leaves the arguments
// to the caller, so any count of them is safe to ignore.
using InitCallback = std::int32_t(ZIDIZAZ_CDECL*)(...);

// The filter's description: 36 words in the plug-in's writable storage. The
// host reads the counts, labels and ranges, stores the addresses of its current
// setting values and of its function table into it, and calls the callbacks.
struct FilterDescriptor {
    std::uint32_t flags;
    std::int32_t unused4;
    std::int32_t unused8;
    const char* name;
    std::int32_t sliderCount;
    const char* const* sliderLabels;
    const std::int32_t* sliderDefaults;
    const std::int32_t* sliderMinimums;
    const std::int32_t* sliderMaximums;
    std::int32_t checkBoxCount;
    const char* const* checkBoxLabels;
    const std::int32_t* checkBoxDefaults;
    FrameCallback frameCallback;
    InitCallback initCallback;
    std::int32_t unused56[3];
    const std::int32_t* sliderValues;    // stored by the host: strength, threshold, mode
    const std::int32_t* checkBoxValues;  // stored by the host: markedOnly, showHighBand
    std::int32_t unused76[5];
    const HostFunctionTable* hostFunctions;  // stored by the host
    std::int32_t unused100[11];
};

// Positions of the settings in the host's value arrays.
inline constexpr int kStrengthSlider = 0;
inline constexpr int kThresholdSlider = 1;
inline constexpr int kModeSlider = 2;
inline constexpr int kMarkedOnlyCheckBox = 0;
inline constexpr int kShowHighBandCheckBox = 1;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(void*) == 4 && sizeof(FrameCallback) == 4 && sizeof(QueryFrameStatus) == 4);

static_assert(offsetof(FrameRecord, unused0) == 0);
static_assert(offsetof(FrameRecord, source) == 4);
static_assert(offsetof(FrameRecord, destination) == 8);
static_assert(offsetof(FrameRecord, width) == 12);
static_assert(offsetof(FrameRecord, height) == 16);
static_assert(offsetof(FrameRecord, stride) == 20);
static_assert(offsetof(FrameRecord, unused24) == 24);
static_assert(offsetof(FrameRecord, frameIndex) == 28);
static_assert(offsetof(FrameRecord, unused32) == 32);
static_assert(offsetof(FrameRecord, hostHandle) == 60);
static_assert(sizeof(FrameRecord) == 64);

static_assert(offsetof(FrameStatus, unused0) == 0);
static_assert(offsetof(FrameStatus, statusFlags) == 24);
static_assert(offsetof(FrameStatus, unused28) == 28);
static_assert(sizeof(FrameStatus) == 64);

static_assert(offsetof(HostFunctionTable, unusedEntries) == 0);
static_assert(offsetof(HostFunctionTable, queryFrameStatus) == 64);
static_assert(sizeof(HostFunctionTable) == 68);

static_assert(offsetof(FilterDescriptor, flags) == 0);
static_assert(offsetof(FilterDescriptor, unused4) == 4);
static_assert(offsetof(FilterDescriptor, unused8) == 8);
static_assert(offsetof(FilterDescriptor, name) == 12);
static_assert(offsetof(FilterDescriptor, sliderCount) == 16);
static_assert(offsetof(FilterDescriptor, sliderLabels) == 20);
static_assert(offsetof(FilterDescriptor, sliderDefaults) == 24);
static_assert(offsetof(FilterDescriptor, sliderMinimums) == 28);
static_assert(offsetof(FilterDescriptor, sliderMaximums) == 32);
static_assert(offsetof(FilterDescriptor, checkBoxCount) == 36);
static_assert(offsetof(FilterDescriptor, checkBoxLabels) == 40);
static_assert(offsetof(FilterDescriptor, checkBoxDefaults) == 44);
static_assert(offsetof(FilterDescriptor, frameCallback) == 48);
static_assert(offsetof(FilterDescriptor, initCallback) == 52);
static_assert(offsetof(FilterDescriptor, unused56) == 56);
static_assert(offsetof(FilterDescriptor, sliderValues) == 68);
static_assert(offsetof(FilterDescriptor, checkBoxValues) == 72);
static_assert(offsetof(FilterDescriptor, unused76) == 76);
static_assert(offsetof(FilterDescriptor, hostFunctions) == 96);
static_assert(offsetof(FilterDescriptor, unused100) == 100);
static_assert(sizeof(FilterDescriptor) == 144);
#endif

}  // namespace zidizaz
