// The fused output pass for processors with AVX2; this file alone is built
// with -mavx2 and is called only after run-time detection.

#include "deblock/output_pass_kernel.h"
#include "plugin/simd_avx2.h"

namespace zidizaz {

void runOutputRowsAvx2(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow) {
    OutputPassKernel<Avx2>::run(job, firstRow, endRow);
}

}  // namespace zidizaz
