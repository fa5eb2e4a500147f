/*
 * Sends a range of macroblock rows to the AVX2 or the SSE2 pass according to level; built without
 * ZIDIZAZ_X86_KERNELS it does nothing and recon stays unwritten.
 */
#include "codec/codec_pass_fast.h"

namespace zidizaz {

void runCodecRowsFast(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                      std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow, InstructionSet level) {
#ifdef ZIDIZAZ_X86_KERNELS
    if (level == InstructionSet::Avx2) {
        runCodecRowsAvx2(source, shape, recon, reconStride, firstMacroblockRow, endMacroblockRow);
        return;
    }
    // Any level other than Avx2 ends up here.
    runCodecRowsSse2(source, shape, recon, reconStride, firstMacroblockRow, endMacroblockRow);
#else
    (void)source, (void)shape, (void)recon, (void)reconStride, (void)firstMacroblockRow, (void)endMacroblockRow,
        (void)level;
#endif
}

}  // namespace zidizaz
