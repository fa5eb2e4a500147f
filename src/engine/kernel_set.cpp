// SPDX-License-Identifier: BSD-2-Clause
#include "engine/kernel_set.h"

#include "low_band/codec_pass.h"
#include "common/cpu_features.h"
#include "deblock/output_pass.h"
#include "planar/planar_conversion.h"
#ifdef ZIDIZAZ_X86_KERNELS
#include "low_band/x86/codec_pass_x86.h"
#include "deblock/x86/output_pass_x86.h"
#include "planar/x86/planar_conversion_x86.h"
#endif

namespace zidizaz {
namespace {

constexpr KernelSet kReferenceKernels{InstructionSet::Reference, runCodecRowsReference, runOutputRowsReference,
                                      decodeRowGroups, encodeRowGroups};
#ifdef ZIDIZAZ_X86_KERNELS
constexpr KernelSet kSse2Kernels{InstructionSet::Sse2, runCodecRowsSse2, runOutputRowsSse2, decodeRowGroups,
                                 encodeRowGroups};
// The codec pass with 16-bit operands: a median 0.59 of the time of the
// 32-bit lanes' form (runCodecRowsAvx2, kept beside it for
// bench/kernels_bench.cpp) a 1080p frame on a shared Zen 5 core.
constexpr TiledKernels kAvx2TiledKernels{decodeIntoTilesAvx2, runCodecTilesWordsAvx2, runOutputTilesAvx2,
                                         encodeFromPlanesAvx2};
constexpr KernelSet kAvx2Kernels{InstructionSet::Avx2, runCodecRowsWordsAvx2, runOutputRowsAvx2,
                                 decodeRowGroupsAvx2,  encodeRowGroupsAvx2,   &kAvx2TiledKernels};
#endif
#ifdef ZIDIZAZ_AVX512_KERNELS
// The conversion of YcPixel rows is AVX2's: the planar path of this level
// goes through band tiles.
// The codec pass with 16-bit operands, four blocks a vector (a median 0.51
// of the time of runCodecRowsAvx512's two blocks in 32-bit lanes, kept beside it).
constexpr TiledKernels kAvx512TiledKernels{decodeIntoTilesAvx512, runCodecTilesWordsAvx512, runOutputTilesAvx512,
                                           encodeFromPlanesAvx512};
constexpr KernelSet kAvx512Kernels{InstructionSet::Avx512, runCodecRowsWordsAvx512, runOutputRowsAvx512,
                                   decodeRowGroupsAvx2,    encodeRowGroupsAvx2,     &kAvx512TiledKernels};
#endif

}  // namespace

const KernelSet& kernelSetFor(InstructionSet requested) {
    switch (resolveInstructionSet(requested)) {
#ifdef ZIDIZAZ_AVX512_KERNELS
        case InstructionSet::Avx512: return kAvx512Kernels;
#endif
#ifdef ZIDIZAZ_X86_KERNELS
        case InstructionSet::Avx2: return kAvx2Kernels;
        case InstructionSet::Sse2: return kSse2Kernels;
#endif
        default: return kReferenceKernels;
    }
}

}  // namespace zidizaz
