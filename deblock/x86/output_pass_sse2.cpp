// The fused output pass for every x86 processor (SSE2).

#include "common/x86/simd_sse2.h"
#include "deblock/x86/output_pass_kernel.h"

namespace zidizaz {

void runOutputRowsSse2(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow) {
    OutputPassKernel<Sse2>::run(job, firstRow, endRow);
}

}  // namespace zidizaz
