// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The directional adaptive smoother. From the centre it grows up to eight runs
// (four axial, four diagonal) of at most seven pixels each, as long as the
// running mean of the source luma along a run stays within `strength` of the
// centre luma. The new pixel is a triangular-weighted average (9 at the centre,
// 9 - k at step k) of reconFrame luma plus the centre's own luma residual, and
// of the source chroma.

#include <cstdint>

#include "common/frame_view.h"

namespace zidizaz {

inline constexpr std::int32_t kCentreWeight = 9;
inline constexpr std::int32_t kMaxRunLength = 7;

// The smoothed pixel (x, y), for one pixel chosen for smoothing;
// `lumaResidual` is residualFrame(x, y).y.
YcPixel smoothedPixel(std::int32_t x, std::int32_t y, const YcPixel* source, const FrameShape& shape,
                      const WorkFrame& reconFrame, std::int16_t lumaResidual, std::int32_t strength, std::int32_t mode);

// Writes smoothedPixel(...) to destination(x, y).
void smoothPixel(std::int32_t x, std::int32_t y, const YcPixel* source, YcPixel* destination, const FrameShape& shape,
                 const WorkFrame& reconFrame, std::int16_t lumaResidual, std::int32_t strength, std::int32_t mode);

}  // namespace zidizaz
