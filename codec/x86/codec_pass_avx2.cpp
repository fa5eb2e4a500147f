// The fast codec pass for processors with AVX2; this file alone is built with
// -mavx2 and is called only after run-time detection.

#include "codec/x86/codec_pass_kernel.h"
#include "codec/x86/codec_pass_x86.h"
#include "common/x86/simd_avx2.h"

namespace zidizaz {

void runCodecRowsAvx2(const YcPixel* source, const FrameShape& shape, YcPixel* recon, std::int32_t reconStride,
                      std::int32_t firstMacroblockRow, std::int32_t endMacroblockRow) {
    CodecPassKernel<Avx2Row>::run(source, shape.width, shape.height, shape.stride, recon, reconStride,
                                  firstMacroblockRow, endMacroblockRow);
}

}  // namespace zidizaz
