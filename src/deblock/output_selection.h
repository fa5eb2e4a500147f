// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The output pass: per pixel, the high-band view (residual times 10, luma
// offset by 2048) when showHighBand is exactly 1; otherwise the smoothed pixel
// where |luma residual| < threshold; otherwise the source pixel unchanged.

#include <cstdint>

#include "common/frame_view.h"
#include "common/settings.h"

namespace zidizaz {

inline constexpr std::int32_t kHighBandGain = 10;
inline constexpr std::int32_t kHighBandOffset = 2048;

void selectOutput(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const WorkFrame& reconFrame,
                  const WorkFrame& residualFrame, const Settings& settings);

}  // namespace zidizaz
