// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The residual, source minus reconstruction component by component in 16-bit
// wrap-around: the fast twin of computeResidual (deblock/residual.cpp),
// straight on the interleaved pixels, a vector of 16-bit values at a time.

#include <cstdint>

#include "common/simd_inline.h"
#include "common/wrapping_arithmetic.h"
#include "common/yc_pixel.h"

namespace {

template <class S>
struct ResidualVectors {
    static constexpr int N = S::kLanes16;

    // N pixels: 3 * N values, three vectors.
    ZIDIZAZ_SIMD_INLINE static void subtractVector(const zidizaz::YcPixel* source, const zidizaz::YcPixel* recon,
                                                   zidizaz::YcPixel* residual) {
        const std::int16_t* a = reinterpret_cast<const std::int16_t*>(source);
        const std::int16_t* b = reinterpret_cast<const std::int16_t*>(recon);
        std::int16_t* out = reinterpret_cast<std::int16_t*>(residual);
        for (int w = 0; w < 3; ++w) S::store(out + w * N, S::sub16(S::load(a + w * N), S::load(b + w * N)));
    }

    // One pixel, as the reference computes it.
    static zidizaz::YcPixel subtractPixel(const zidizaz::YcPixel& source, const zidizaz::YcPixel& recon) {
        return zidizaz::YcPixel{zidizaz::lowSixteenBits(source.y - recon.y),
                                zidizaz::lowSixteenBits(source.cb - recon.cb),
                                zidizaz::lowSixteenBits(source.cr - recon.cr)};
    }
};

}  // namespace
