// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The codec pass over a band of macroblock rows: the whole round trip of each
// macroblock (zero, gather, forward DCT, quantise and dequantise, inverse DCT,
// scatter) in row-major order into reconFrame. Macroblocks are independent of
// each other, so any split of the macroblock rows gives the same reconFrame.
//
// runCodecRowsReference is made of the reference functions; the vectorised
// twins in codec/x86/ write the same bits.

#include <cstdint>

#include "common/frame_view.h"

namespace zidizaz {

// Macroblock rows [firstMacroblockRow, endMacroblockRow) of a non-empty frame
// into recon, which must hold whole 16 x 16 macroblocks at reconStride.
void runCodecRowsReference(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                           std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow);

}  // namespace zidizaz
