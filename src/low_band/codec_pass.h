// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The codec pass over a band of macroblock rows: the whole round trip of each
// macroblock (zero, gather, forward DCT, quantise and dequantise, inverse DCT,
// scatter) in row-major order into reconFrame. Macroblocks are independent of
// each other, so any split of the macroblock rows gives the same reconFrame.
//
// runCodecRowsReference is made of the reference functions; the vectorised
// twins in low_band/x86/ write the same bits.

#include <cstdint>

#include "common/frame_view.h"

namespace zidizaz {

// Macroblock rows [firstMacroblockRow, endMacroblockRow) of a non-empty frame
// into recon, which must hold whole 16 x 16 macroblocks at reconStride.
void runCodecRowsReference(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                           std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow);

// The steps of a macroblock's round trip on whole 8 x 8 blocks, so that the
// checker can hold each level's steps one by one against the reference on
// crafted blocks: every step works in place on `count` blocks of 64 values
// stored row by row. forwardDct and inverseDct are those of low_band/dct.h,
// quantizeRoundTrip is quantizeMacroblock followed by dequantizeMacroblock
// at the codec pass's quantiser scale, 1 (a block's round trip does not
// depend on the other blocks of its macroblock).
using CodecBlockStep = void (*)(std::int32_t* blocks, std::int32_t count);
struct CodecBlockSteps {
    CodecBlockStep forwardDct;
    CodecBlockStep quantizeRoundTrip;
    CodecBlockStep inverseDct;
};

// The reference's steps; the fast levels' are in low_band/x86/codec_pass_x86.h.
CodecBlockSteps codecBlockStepsReference();

}  // namespace zidizaz
