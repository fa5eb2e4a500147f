// The fused output pass for processors with AVX2; this file alone is built
// with -mavx2 and is called only after run-time detection.

#include "common/x86/simd_avx2.h"
#include "deblock/x86/output_pass_kernel.h"

namespace zidizaz {

void runOutputRowsAvx2(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow) {
    OutputPassKernel<Avx2>::run(job, firstRow, endRow);
}

}  // namespace zidizaz
