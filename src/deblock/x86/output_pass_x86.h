// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The fast output pass: residual, output selection and smoother fused into
// one sweep over a band of rows, vectorised across the pixels of a row, bit
// for bit what runOutputRowsReference (deblock/output_pass.h) writes. Each is
// called only on a machine that has its instruction set (engine/kernel_set
// picks them).

#include <cstdint>

#include "deblock/output_pass.h"

namespace zidizaz {

// Rows [firstRow, endRow) of the frame, 0 <= firstRow <= endRow <= height.
void runOutputRowsSse2(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow);
void runOutputRowsAvx2(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow);

// The planar path's output over band tiles (TiledOutputJob, deblock/output_pass.h):
// rows [firstRow, endRow) of the job's window.
void runOutputTilesAvx2(const TiledOutputJob& job, std::int32_t firstRow, std::int32_t endRow);

// AVX-512 (F, BW, VL, VNNI), in 64-bit builds only.
void runOutputRowsAvx512(const OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow);
void runOutputTilesAvx512(const TiledOutputJob& job, std::int32_t firstRow, std::int32_t endRow);

}  // namespace zidizaz
