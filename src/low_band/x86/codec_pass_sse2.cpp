// SPDX-License-Identifier: BSD-2-Clause
// The fast codec pass for every x86 processor (SSE2).

#include "low_band/x86/codec_pass_vectors.h"
#include "low_band/x86/codec_pass_x86.h"
#include "low_band/x86/macroblock_sse2.h"
#include "common/x86/simd_sse2.h"

namespace zidizaz {
namespace {

// Binds the one-block-per-vector codec pass to SSE2 rows and exposes the interleaved pixel pass
// and the block steps, with no band tile entry.
struct Sse2CodecPass {
    using Row = Sse2Row;
    using Rows = MacroblockRowsSse2;
};

}  // namespace

void runCodecRowsSse2(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                      std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow) {
    CodecPassVectors<Sse2CodecPass>::run(source, shape.width, shape.height, shape.stride, recon, reconStride,
                                          firstMacroblockRow, endMacroblockRow);
}

CodecBlockSteps codecBlockStepsSse2() {
    using Pass = CodecPassVectors<Sse2CodecPass>;
    // Listed in round-trip order; the middle step quantises and dequantises in one go, so its
    // output is coefficients ready for the inverse transform, not levels.
    return CodecBlockSteps{Pass::forwardDctBlocks, Pass::quantizeRoundTripBlocks, Pass::inverseDctBlocks};
}

}  // namespace zidizaz
