// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Run-time detection of the instruction sets the engine's fast kernels use.
// The plug-in must load on any x86 of the last fifteen years, so only SSE2 is
// assumed at build time; AVX2 is taken only when CPUID reports it and the
// operating system saves the 256-bit registers (XGETBV), AVX-512 (F, BW, VL
// and VNNI) only in 64-bit builds, when CPUID reports all four and the
// operating system saves the mask and 512-bit registers too.

#include "common/instruction_set.h"

namespace zidizaz {

// Reference and Best are always supported; Sse2, Avx2 and Avx512 when the
// processor (and for the last two the operating system) has them, and only
// in x86 builds (Avx512 in 64-bit ones).
bool isSupported(InstructionSet level);

// The fastest concrete level this machine supports.
InstructionSet bestInstructionSet();

// The level a kernel runs at when `requested` is asked for: Best becomes
// bestInstructionSet(); a level the machine lacks falls back to the best one
// it has below it, so a request can never run unsupported instructions.
InstructionSet resolveInstructionSet(InstructionSet requested);

}  // namespace zidizaz
