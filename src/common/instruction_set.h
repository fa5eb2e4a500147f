// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The instruction-set levels the engine's kernels come in. Every level gives
// the same bits; they differ only in speed. Reference is the plain,
// one-pixel-at-a-time code that describes the algorithm; Sse2 runs on every
// x86 of the plug-in's hosts; Avx2 and Avx512 are used only where the
// processor and the operating system support them (Avx512: AVX-512 F, BW, VL
// and VNNI, in 64-bit builds). Best asks for the fastest level available.

#include <cstdint>

namespace zidizaz {

enum class InstructionSet : std::int32_t {
    Reference = 0,
    Sse2 = 1,
    Avx2 = 2,
    Best = 3,
    Avx512 = 4,
};

inline constexpr InstructionSet kConcreteInstructionSets[] = {InstructionSet::Reference, InstructionSet::Sse2,
                                                              InstructionSet::Avx2, InstructionSet::Avx512};

constexpr const char* instructionSetName(InstructionSet level) {
    switch (level) {
        case InstructionSet::Reference: return "reference";
        case InstructionSet::Sse2: return "sse2";
        case InstructionSet::Avx2: return "avx2";
        case InstructionSet::Avx512: return "avx512";
        case InstructionSet::Best: return "best";
    }
    return "unknown";
}

}  // namespace zidizaz
