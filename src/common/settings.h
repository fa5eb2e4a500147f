// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The settings the engine reads: four of the host's five controls. The fifth,
// "マークのみ" (filter only the frames the host has marked), decides whether a
// frame is filtered at all, so the plug-in's frame driver and the front ends'
// frame lists answer it before the engine is called. The host (or a front
// end) owns the values; the engine reads them, once per frame, and stores none.

#include <cstdint>

namespace zidizaz {

inline constexpr std::int32_t kModeNoAxial = 1;     // switches off the four axis-parallel runs
inline constexpr std::int32_t kModeNoDiagonal = 2;  // switches off the four diagonal runs

struct Settings {
    std::int32_t strength = 50;     // "強度", -1..200: how far a run's mean luma may drift from the centre
    std::int32_t threshold = 50;    // "閾値", -1..200: smooth only where |luma residual| is below this
    std::int32_t mode = 0;          // "mode", 0..2: bit kModeNoAxial, bit kModeNoDiagonal
    std::int32_t showHighBand = 0;  // "高域確認": exactly 1 shows the residual amplified tenfold
};

// Settings under which every frame comes back unchanged: without the
// high-band view a pixel is smoothed only where its luma residual's magnitude
// is below the threshold, never when that is 0 or less.
constexpr bool isIdentity(const Settings& settings) { return settings.showHighBand != 1 && settings.threshold <= 0; }

}  // namespace zidizaz
