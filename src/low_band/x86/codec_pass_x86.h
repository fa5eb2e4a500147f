// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The fast codec pass: the whole round trip of each macroblock (gather,
// forward DCT, quantiser and dequantiser, inverse DCT, scatter) with 32-bit
// lanes (one block's row a vector, two with AVX-512) or with 16-bit operands
// (two blocks' rows a vector with AVX2, four with AVX-512: the *Words*
// functions, which the levels run), bit for bit what the reference pass
// writes into reconFrame. Macroblocks are independent of each other, so any split of the
// macroblock rows gives the same reconFrame.

#include <cstdint>

#include "low_band/codec_pass.h"
#include "common/band_tiles.h"
#include "common/frame_view.h"

namespace zidizaz {

// Macroblock rows [firstMacroblockRow, endMacroblockRow) of a non-empty frame,
// on a machine that has the instruction set (engine/kernel_set picks them).
void runCodecRowsSse2(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                      std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow);
void runCodecRowsAvx2(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                      std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow);

// The steps of each level's round trip on whole blocks, for the checker.
CodecBlockSteps codecBlockStepsSse2();
CodecBlockSteps codecBlockStepsAvx2();

// The planar path's codec pass over a band in band tiles (common/band_tiles.h):
// the macroblock rows of its first `rows` rows of `width` columns, the
// reconstruction's luma into the tiles, its chroma at half resolution into
// reconChroma (row 0 for the band's rows 0 and 1) unless that is nullptr.
void runCodecTilesAvx2(const BandTiles& band, std::int32_t width, std::int32_t rows, const HalfChroma* reconChroma);

// The same with 16-bit operands, two blocks a vector (codec_pass_words.h),
// beside the 32-bit form until the benchmark decides between them.
void runCodecRowsWordsAvx2(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                           std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow);
CodecBlockSteps codecBlockStepsWordsAvx2();
void runCodecTilesWordsAvx2(const BandTiles& band, std::int32_t width, std::int32_t rows, const HalfChroma* reconChroma);

// AVX-512 (F, BW, VL, VNNI), two blocks a vector, in 64-bit builds only.
void runCodecRowsAvx512(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                        std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow);
CodecBlockSteps codecBlockStepsAvx512();
void runCodecTilesAvx512(const BandTiles& band, std::int32_t width, std::int32_t rows, const HalfChroma* reconChroma);

// The same with 16-bit operands, four blocks a vector.
void runCodecRowsWordsAvx512(const YcPixel* source, const FrameShape& shape, YcPixel* recon,
                             std::int32_t reconStride, std::int32_t firstMacroblockRow,
                             std::int32_t endMacroblockRow);
CodecBlockSteps codecBlockStepsWordsAvx512();
void runCodecTilesWordsAvx512(const BandTiles& band, std::int32_t width, std::int32_t rows,
                              const HalfChroma* reconChroma);

}  // namespace zidizaz
