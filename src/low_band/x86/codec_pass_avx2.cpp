// SPDX-License-Identifier: BSD-2-Clause
// The fast codec pass for processors with AVX2; this file alone is built with
// -mavx2 and is called only after run-time detection.

#include "low_band/x86/codec_pass_vectors.h"
#include "low_band/x86/codec_pass_words.h"
#include "low_band/x86/codec_pass_x86.h"
#include "low_band/x86/macroblock_avx2.h"
#include "low_band/x86/macroblock_words_avx2.h"
#include "common/x86/simd_avx2.h"

namespace zidizaz {
namespace {

// Binds the codec pass templates to AVX2 row types and exposes them as plain functions in two
// families, one on 32-bit lanes and one on 16-bit words. Each family has a pass over interleaved
// pixels, a pass over band tiles, and the three block steps on their own. The functions here hold
// no state of their own.
struct Avx2CodecPass {
    using Row = Avx2Row;
    using Rows = MacroblockRowsAvx2;
};

struct Avx2WordsCodecPass {
    using Words = Avx2BlockWords;
    using Rows = MacroblockWordsAvx2;
    using Wide = Avx2Row;
};
using WordsPass = CodecPassWords<Avx2WordsCodecPass>;

}  // namespace

void runCodecRowsAvx2(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                      std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow) {
    // The range is half-open and counts macroblock rows: 2 to 4 covers pixel rows 32 to 63.
    // Macroblocks are stored whole, so a width of 40 writes columns 0 to 47 of recon.
    CodecPassVectors<Avx2CodecPass>::run(source, shape.width, shape.height, shape.stride, recon, reconStride,
                                          firstMacroblockRow, endMacroblockRow);
}

CodecBlockSteps codecBlockStepsAvx2() {
    using Pass = CodecPassVectors<Avx2CodecPass>;
    return CodecBlockSteps{Pass::forwardDctBlocks, Pass::quantizeRoundTripBlocks, Pass::inverseDctBlocks};
}

void runCodecTilesAvx2(const BandTiles& band, std::int32_t width, std::int32_t rows, const HalfChroma* reconChroma) {
    // Unlike the range above, rows counts pixel rows from the band's top. A null reconChroma drops
    // only the chroma output; luma still goes into the tiles.
    CodecPassVectors<Avx2CodecPass>::runTiles(band, width, rows, reconChroma);
}

void runCodecRowsWordsAvx2(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                           std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow) {
    WordsPass::run(source, shape.width, shape.height, shape.stride, recon, reconStride, firstMacroblockRow,
                   endMacroblockRow);
}

CodecBlockSteps codecBlockStepsWordsAvx2() {
    return CodecBlockSteps{WordsPass::forwardDctBlocks, WordsPass::quantizeRoundTripBlocks,
                           WordsPass::inverseDctBlocks};
}

void runCodecTilesWordsAvx2(const BandTiles& band, std::int32_t width, std::int32_t rows,
                            const HalfChroma* reconChroma) {
    WordsPass::runTiles(band, width, rows, reconChroma);
}

}  // namespace zidizaz
