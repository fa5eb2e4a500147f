// SPDX-License-Identifier: BSD-2-Clause
// The fused output pass for processors with AVX2; this file alone is built
// with -mavx2 and is called only after run-time detection.

#include "common/x86/simd_avx2.h"
#include "deblock/x86/output_pass_tiles.h"
#include "deblock/x86/output_pass_x86.h"
#include "deblock/x86/smoother_normalisation_avx2.h"

namespace zidizaz {
namespace {

struct Avx2OutputPass {
    using Vectors = Avx2;
    using Normalisation = SmootherNormalisationAvx2;
    // Sixteen lanes: plane by plane keeps fewer vectors alive, measured fastest.
    static constexpr bool kSumsPlaneByPlane = true;
};

}  // namespace

void runOutputRowsAvx2(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow) {
    OutputPassTiles<Avx2OutputPass>::run(job, firstRow, endRow);
}

void runOutputTilesAvx2(const TiledOutputJob& job, std::int32_t firstRow, std::int32_t endRow) {
    OutputPassTiles<Avx2OutputPass>::runTiled(job, firstRow, endRow);
}

}  // namespace zidizaz
