// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The journey of one frame: the codec pass builds reconFrame macroblock by
// macroblock, the residual pass fills residualFrame, the output pass writes
// every destination pixel. The smoother reads reconFrame up to seven pixels
// away, so the output of a row needs the reconstruction of the seven rows on
// either side of it.
//
// Every pass comes at several instruction-set levels (common/instruction_set.h)
// that give identical bits; InstructionSet::Best, the default, takes the
// fastest one the processor supports.
//
// Bands, for drivers that spread a frame over threads: a frame may be filtered
// as runCodecPassRows over any split of its macroblock rows, followed (once
// the reconstruction is complete around a band) by runOutputRows over any
// split of its pixel rows. The result never depends on the split, the order
// of the bands or the level. Bands write disjoint memory: codec bands their
// macroblock rows of reconFrame, output bands their rows of residualFrame and
// destination.

#include <cstdint>

#include "common/frame_view.h"
#include "common/instruction_set.h"
#include "common/settings.h"
#include "engine/work_frames.h"

namespace zidizaz {

// The reference codec pass: gather, DCT, quantise/dequantise, inverse DCT and
// scatter of every macroblock of the frame, in row-major order, into reconFrame.
void runCodecPass(const YcPixel* source, const FrameShape& shape, const WorkFrame& reconFrame);

// Number of macroblock rows of a frame: (height + 15) / 16, 0 for an empty frame.
std::int32_t macroblockRowCount(const FrameShape& shape);

// The codec pass over macroblock rows [firstMacroblockRow, endMacroblockRow)
// (clipped to the frame): writes reconFrame rows 16*first .. 16*end - 1.
void runCodecPassRows(const YcPixel* source, const FrameShape& shape, const WorkFrame& reconFrame,
                      std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow,
                      InstructionSet level = InstructionSet::Best);

// The residual and output passes over pixel rows [firstRow, endRow) (clipped
// to the frame): writes those rows of residualFrame and destination, reads
// reconFrame rows firstRow - 7 .. endRow + 6, which must be complete.
void runOutputRows(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const Settings& settings,
                   const WorkFrameContext& work, std::int32_t firstRow, std::int32_t endRow,
                   InstructionSet level = InstructionSet::Best);

// Filters one frame: reads `source`, writes every pixel of the width x height
// area of `destination` and nothing else. A frame with width or height <= 0,
// or one that does not fit the work frames (work.fits(shape)), is left alone;
// so are bands of such frames.
void filterFrame(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const Settings& settings,
                 const WorkFrameContext& work);
void filterFrame(const YcPixel* source, YcPixel* destination, const FrameShape& shape, const Settings& settings,
                 const WorkFrameContext& work, InstructionSet level);

}  // namespace zidizaz
