// SPDX-License-Identifier: BSD-2-Clause
// The fused output pass for every x86 processor (SSE2).

#include "common/x86/simd_sse2.h"
#include "deblock/x86/output_pass_tiles.h"
#include "deblock/x86/output_pass_x86.h"
#include "deblock/x86/smoother_normalisation_sse2.h"

namespace zidizaz {
namespace {

struct Sse2OutputPass {
    using Vectors = Sse2;
    using Normalisation = SmootherNormalisationSse2;
    // Eight lanes: the sums of all three planes fit the registers, step by
    // step is measured fastest.
    static constexpr bool kSumsPlaneByPlane = false;
};

}  // namespace

void runOutputRowsSse2(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow) {
    OutputPassTiles<Sse2OutputPass>::run(job, firstRow, endRow);
}

}  // namespace zidizaz
