#pragma once
// The journey of one frame: the codec pass builds reconFrame macroblock by
// macroblock, the residual pass fills residualFrame, the output pass writes
// every destination pixel. Each pass finishes over the whole frame before the
// next starts, because the smoother reads reconFrame up to seven pixels away.

#include <cstdint>

#include "plugin/frame_view.h"
#include "plugin/settings.h"
#include "plugin/work_frames.h"

namespace zidizaz {

// Gather, DCT, quantise/dequantise, inverse DCT and scatter of every
// macroblock of the frame, in row-major order, into work.reconFrame.
void runCodecPass(const YcPixel* source, const FrameShape& shape, const WorkFrame& reconFrame);

// Filters one frame: reads `source`, writes every pixel of the width x height
// area of `destination` and nothing else. A frame with width or height <= 0 is
// left alone. The frame must fit the context (work.fits(shape)).
void filterFrame(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const Settings& settings,
                 const WorkFrameContext& work);

}  // namespace zidizaz
