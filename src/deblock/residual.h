// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// residualFrame = source - reconFrame, per component, in 16-bit wrap-around
// arithmetic, over the width x height area only.

#include "common/frame_view.h"

namespace zidizaz {

void computeResidual(const YcPixel* source, const FrameShape& shape, const WorkFrame& reconFrame,
                     const WorkFrame& residualFrame);

}  // namespace zidizaz
