// SPDX-License-Identifier: BSD-2-Clause
// The fast codec pass for processors with AVX-512 (F, BW, VL, VNNI), two
// blocks a vector; this file alone is built with those flags and is called
// only after run-time detection.

#include "low_band/x86/codec_pass_pairs.h"
#include "low_band/x86/codec_pass_words.h"
#include "low_band/x86/codec_pass_x86.h"
#include "low_band/x86/macroblock_avx512.h"
#include "low_band/x86/macroblock_words_avx512.h"
#include "common/x86/simd_avx512.h"

namespace zidizaz {
namespace {

// Binds the codec pass templates to AVX-512 row types, again as a 32-bit family and a 16-bit word
// family with the same three kinds of entry. The 32-bit family carries a macroblock as three pairs
// of blocks, so luma and chroma go through the same transform and quantiser code.
struct Avx512CodecPass {
    using Row = Avx512PairRow;
    using Rows = MacroblockRowsAvx512;
};

using Pass = CodecPassPairs<Avx512CodecPass>;

// Wide stays the 32-bit Avx2Row here, not the pair row of the pass above.
struct Avx512WordsCodecPass {
    using Words = Avx512BlockWords;
    using Rows = MacroblockWordsAvx512;
    using Wide = Avx2Row;
};
using WordsPass = CodecPassWords<Avx512WordsCodecPass>;

}  // namespace

void runCodecRowsAvx512(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                        std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow) {
    Pass::run(source, shape.width, shape.height, shape.stride, recon, reconStride, firstMacroblockRow, endMacroblockRow);
}

CodecBlockSteps codecBlockStepsAvx512() {
    // These steps take any block count: with 3, blocks 0 and 1 share vectors, and block 2 runs
    // beside zeros whose results are dropped. The three functions share one signature, so a
    // swapped order would still compile.
    return CodecBlockSteps{Pass::forwardDctBlocks, Pass::quantizeRoundTripBlocks, Pass::inverseDctBlocks};
}

void runCodecTilesAvx512(const BandTiles& band, std::int32_t width, std::int32_t rows, const HalfChroma* reconChroma) {
    // With rows at 24, the macroblock row at y = 16 has only 8 source rows left.
    Pass::runTiles(band, width, rows, reconChroma);
}

void runCodecRowsWordsAvx512(const YcPixel* source, const FrameShape& shape, YcPixel* recon,
                             std::int32_t reconStride, std::int32_t firstMacroblockRow,
                             std::int32_t endMacroblockRow) {
    WordsPass::run(source, shape.width, shape.height, shape.stride, recon, reconStride, firstMacroblockRow,
                   endMacroblockRow);
}

CodecBlockSteps codecBlockStepsWordsAvx512() {
    return CodecBlockSteps{WordsPass::forwardDctBlocks, WordsPass::quantizeRoundTripBlocks,
                           WordsPass::inverseDctBlocks};
}

void runCodecTilesWordsAvx512(const BandTiles& band, std::int32_t width, std::int32_t rows,
                              const HalfChroma* reconChroma) {
    WordsPass::runTiles(band, width, rows, reconChroma);
}

}  // namespace zidizaz
