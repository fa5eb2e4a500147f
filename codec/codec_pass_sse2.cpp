// The fast codec pass for every x86 processor (SSE2).

#include "codec/codec_pass_fast.h"
#include "codec/codec_pass_kernel.h"
#include "plugin/simd_sse2.h"

namespace zidizaz {

void runCodecRowsSse2(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                      std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow) {
    CodecPassKernel<Sse2Row>::run(source, shape.width, shape.height, shape.stride, recon, reconStride,
                                  firstMacroblockRow, endMacroblockRow);
}

}  // namespace zidizaz
