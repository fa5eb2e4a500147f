// The fast codec pass for every x86 processor (SSE2).

#include "codec/x86/codec_pass_kernel.h"
#include "codec/x86/codec_pass_x86.h"
#include "common/x86/simd_sse2.h"

namespace zidizaz {

void runCodecRowsSse2(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                      std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow) {
    CodecPassKernel<Sse2Row>::run(source, shape.width, shape.height, shape.stride, recon, reconStride,
                                  firstMacroblockRow, endMacroblockRow);
}

}  // namespace zidizaz
