// SPDX-License-Identifier: BSD-2-Clause
// The reference codec pass over a band of macroblock rows. Fast twins:
// low_band/x86/codec_pass_words.h (16-bit operands, what AVX2 and AVX-512 run),
// codec_pass_vectors.h (32-bit lanes, SSE2's, and AVX2's second form) and
// codec_pass_pairs.h (AVX-512's second form).

#include "low_band/codec_pass.h"

#include <algorithm>

#include "low_band/dct.h"
#include "low_band/macroblock.h"
#include "low_band/quantizer.h"

namespace zidizaz {
namespace {

// The round trip is always made at the finest quantiser scale: the weighting
// matrix alone decides what survives.
constexpr std::int32_t kQuantizerScale = 1;

void forwardDctBlocks(std::int32_t* blocks, std::int32_t count) {
    for (std::int32_t b = 0; b < count; ++b) forwardDct(blocks + kBlockValues * b);
}

void quantizeRoundTripBlocks(std::int32_t* blocks, std::int32_t count) {
    Macroblock macroblock;
    for (std::int32_t b = 0; b < count; ++b) {
        std::int32_t* block = blocks + kBlockValues * b;
        macroblock.fill(0);
        std::copy(block, block + kBlockValues, blockOf(macroblock, 0));
        quantizeMacroblock(macroblock, kQuantizerScale);
        dequantizeMacroblock(macroblock, kQuantizerScale);
        std::copy(blockOf(macroblock, 0), blockOf(macroblock, 0) + kBlockValues, block);
    }
}

void inverseDctBlocks(std::int32_t* blocks, std::int32_t count) {
    for (std::int32_t b = 0; b < count; ++b) inverseDct(blocks + kBlockValues * b);
}

}  // namespace

CodecBlockSteps codecBlockStepsReference() {
    return CodecBlockSteps{forwardDctBlocks, quantizeRoundTripBlocks, inverseDctBlocks};
}

void runCodecRowsReference(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                           std::int32_t firstRow, std::int32_t endRow) {
    Macroblock macroblock;
    for (std::int32_t y = firstRow * kMacroblockSize; y < endRow * kMacroblockSize; y += kMacroblockSize) {
        for (std::int32_t x = 0; x < shape.width; x += kMacroblockSize) {
            // Zero first: the gather leaves the parts beyond the frame's edge
            // untouched, so edge macroblocks are padded with zeros.
            macroblock.fill(0);
            gatherMacroblock(source + y * shape.stride + x, macroblock, shape.width - x, shape.height - y,
                             shape.stride);
            for (int b = 0; b < kBlocksPerMacroblock; ++b) forwardDct(blockOf(macroblock, b));
            quantizeMacroblock(macroblock, kQuantizerScale);
            dequantizeMacroblock(macroblock, kQuantizerScale);
            for (int b = 0; b < kBlocksPerMacroblock; ++b) inverseDct(blockOf(macroblock, b));
            scatterMacroblock(macroblock, recon + y * reconStride + x, reconStride);
        }
    }
}

}  // namespace zidizaz
