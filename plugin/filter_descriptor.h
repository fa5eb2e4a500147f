// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The filter's one static descriptor, as GetFilterTable hands it to the host,
// and the two callbacks it designates.

#include <cstdint>

#include "plugin/host_abi.h"

namespace zidizaz {

inline constexpr std::uint32_t kFilterFlags = 0x00040000;
inline constexpr std::int32_t kSliderCount = 3;
inline constexpr std::int32_t kCheckBoxCount = 2;

// Writable module storage, fully initialised before the library's entry point
// runs. The host stores sliderValues, checkBoxValues and hostFunctions into
// it; the plug-in itself never writes it.
extern FilterDescriptor filterDescriptor;

// The per-frame callback (descriptor, frame record): the marked-frame gate,
// the filter, the exchange of the two buffer addresses. Always returns 1.
std::int32_t ZIDIZAZ_CDECL processFrame(FilterDescriptor* descriptor, FrameRecord* frame);

// The init callback: nothing to set up, so it only reports success.
std::int32_t ZIDIZAZ_CDECL initFilter(...);

}  // namespace zidizaz
