// SPDX-License-Identifier: BSD-2-Clause
// The fused output pass for processors with AVX-512 (F, BW, VL, VNNI); this
// file alone is built with those flags and is called only after run-time
// detection.

#include "common/x86/simd_avx512.h"
#include "deblock/x86/output_pass_tiles.h"
#include "deblock/x86/output_pass_x86.h"
#include "deblock/x86/smoother_normalisation_avx512.h"

namespace zidizaz {
namespace {

struct Avx512OutputPass {
    using Vectors = Avx512;
    using Normalisation = SmootherNormalisationAvx512;
    // Thirty-two registers hold the sums of all three planes: step by step
    // measured 13 % faster than plane by plane.
    static constexpr bool kSumsPlaneByPlane = false;
};

}  // namespace

void runOutputRowsAvx512(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow) {
    OutputPassTiles<Avx512OutputPass>::run(job, firstRow, endRow);
}

void runOutputTilesAvx512(const TiledOutputJob& job, std::int32_t firstRow, std::int32_t endRow) {
    OutputPassTiles<Avx512OutputPass>::runTiled(job, firstRow, endRow);
}

}  // namespace zidizaz
