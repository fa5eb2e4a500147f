// SPDX-License-Identifier: BSD-2-Clause
#include "common/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define ZIDIZAZ_X86 1
#endif

namespace zidizaz {
namespace {

struct CpuFeatures {
    bool sse2 = false;
    bool avx2 = false;
    bool avx512 = false;
};

#ifdef ZIDIZAZ_X86
// XCR0 through XGETBV, written as bytes so that no -mxsave is needed to build it.
unsigned long long readXcr0() {
    unsigned int eax = 0, edx = 0;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}

CpuFeatures detect() {
    CpuFeatures features;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return features;
    const unsigned int maxLeaf = eax;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
    features.sse2 = (edx & (1u << 26)) != 0;
    const bool osxsave = (ecx & (1u << 27)) != 0;
    const bool avx = (ecx & (1u << 28)) != 0;
    // The operating system must save XMM and YMM state (XCR0 bits 1 and 2),
    // otherwise AVX instructions fault even on a processor that has them.
    const unsigned long long xcr0 = osxsave ? readXcr0() : 0;
    const bool osSavesYmm = (xcr0 & 0x6) == 0x6;
    // For AVX-512 also the mask registers and both halves of the 512-bit
    // state (bits 5, 6 and 7).
    const bool osSavesZmm = (xcr0 & 0xE6) == 0xE6;
    if (maxLeaf >= 7 && avx && osSavesYmm) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        features.avx2 = (ebx & (1u << 5)) != 0;
        const bool foundation = (ebx & (1u << 16)) != 0, words = (ebx & (1u << 30)) != 0,
                   lengths = (ebx & (1u << 31)) != 0, dotProducts = (ecx & (1u << 11)) != 0;
        features.avx512 = osSavesZmm && foundation && words && lengths && dotProducts;
    }
    features.avx2 = features.avx2 && features.sse2;
#if defined(__x86_64__)
    features.avx512 = features.avx512 && features.avx2;
#else
    // The plug-in is 32-bit and stays with AVX2 at most.
    features.avx512 = false;
#endif
    return features;
}
#else
CpuFeatures detect() { return CpuFeatures{}; }
#endif

const CpuFeatures& features() {
    static const CpuFeatures detected = detect();
    return detected;
}

}  // namespace

bool isSupported(InstructionSet level) {
    switch (level) {
        case InstructionSet::Reference:
        case InstructionSet::Best: return true;
        case InstructionSet::Sse2: return features().sse2;
        case InstructionSet::Avx2: return features().avx2;
        case InstructionSet::Avx512: return features().avx512;
    }
    return false;
}

InstructionSet bestInstructionSet() {
    if (isSupported(InstructionSet::Avx512)) return InstructionSet::Avx512;
    if (isSupported(InstructionSet::Avx2)) return InstructionSet::Avx2;
    if (isSupported(InstructionSet::Sse2)) return InstructionSet::Sse2;
    return InstructionSet::Reference;
}

InstructionSet resolveInstructionSet(InstructionSet requested) {
    if (requested == InstructionSet::Best) return bestInstructionSet();
    if (requested == InstructionSet::Avx512 && !isSupported(InstructionSet::Avx512)) requested = InstructionSet::Avx2;
    if (requested == InstructionSet::Avx2 && !isSupported(InstructionSet::Avx2)) requested = InstructionSet::Sse2;
    if (requested == InstructionSet::Sse2 && !isSupported(InstructionSet::Sse2)) requested = InstructionSet::Reference;
    return requested;
}

}  // namespace zidizaz
