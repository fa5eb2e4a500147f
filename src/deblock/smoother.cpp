// SPDX-License-Identifier: BSD-2-Clause
// The reference smoother, one pixel at a time, written as the algorithm reads.
//
// Fast twins, a vector of pixels at a time: deblock/x86/smoother_vectors.h
// (smoothPixel), smoother_run_lengths.h (runLength), smoother_weighted_sums.h
// (the sums) and smoother_normalisation_sse2.h / _avx2.h (the division).

#include "deblock/smoother.h"

#include "common/settings.h"
#include "common/wrapping_arithmetic.h"

namespace zidizaz {
namespace {

struct Direction {
    std::int32_t dx;
    std::int32_t dy;
    std::int32_t groupBit;  // the mode bit that switches this direction off
};

constexpr Direction kDirections[8] = {
    {+1, 0, kModeNoAxial},     {-1, 0, kModeNoAxial},     {0, +1, kModeNoAxial},     {0, -1, kModeNoAxial},
    {-1, -1, kModeNoDiagonal}, {-1, +1, kModeNoDiagonal}, {+1, -1, kModeNoDiagonal}, {+1, +1, kModeNoDiagonal},
};

bool insideFrame(std::int32_t px, std::int32_t py, const FrameShape& shape) {
    return px >= 0 && px < shape.width && py >= 0 && py < shape.height;
}

// How many pixels the run in one direction takes: it grows while the running
// mean of source luma along it (truncated toward zero) stays within strength
// of the centre luma, and the first pixel that breaks this ends it.
std::int32_t runLength(std::int32_t x, std::int32_t y, const Direction& direction, const YcPixel* source,
                       const FrameShape& shape, std::int32_t centreLuma, std::int32_t strength) {
    std::int32_t sum = 0;
    std::int32_t length = 0;
    for (std::int32_t k = 1; k <= kMaxRunLength; ++k) {
        const std::int32_t px = x + k * direction.dx;
        const std::int32_t py = y + k * direction.dy;
        if (!insideFrame(px, py, shape)) break;
        sum += source[py * shape.stride + px].y;
        const std::int32_t mean = sum / k;
        const std::int32_t deviation = mean - centreLuma;
        if ((deviation < 0 ? -deviation : deviation) > strength) break;
        length = k;
    }
    return length;
}

// Weights 8 + 7 + ... + (9 - n) of a run of n pixels.
constexpr std::int32_t runWeight(std::int32_t n) { return 36 - (9 - n) * (8 - n) / 2; }

}  // namespace

void smoothPixel(std::int32_t x, std::int32_t y, const YcPixel* source, YcPixel* destination, const FrameShape& shape,
                 const WorkFrame& reconFrame, std::int16_t lumaResidual, std::int32_t strength, std::int32_t mode) {
    destination[y * shape.stride + x] = smoothedPixel(x, y, source, shape, reconFrame, lumaResidual, strength, mode);
}

YcPixel smoothedPixel(std::int32_t x, std::int32_t y, const YcPixel* source, const FrameShape& shape,
                      const WorkFrame& reconFrame, std::int16_t lumaResidual, std::int32_t strength, std::int32_t mode) {
    const YcPixel& centre = source[y * shape.stride + x];
    const std::int32_t centreLuma = centre.y;

    std::int32_t lumaSum = kCentreWeight * reconFrame.at(x, y).y;
    std::int32_t cbSum = kCentreWeight * centre.cb;
    std::int32_t crSum = kCentreWeight * centre.cr;
    std::int32_t totalWeight = kCentreWeight;

    for (const Direction& direction : kDirections) {
        if ((mode & direction.groupBit) != 0) continue;
        const std::int32_t n = runLength(x, y, direction, source, shape, centreLuma, strength);
        for (std::int32_t k = 1; k <= n; ++k) {
            const std::int32_t px = x + k * direction.dx;
            const std::int32_t py = y + k * direction.dy;
            const std::int32_t weight = kCentreWeight - k;
            const YcPixel& pixel = source[py * shape.stride + px];
            lumaSum += weight * reconFrame.at(px, py).y;
            cbSum += weight * pixel.cb;
            crSum += weight * pixel.cr;
        }
        totalWeight += runWeight(n);
    }

    // Normalise in double: the reciprocal, the product and the sum with the
    // residual are each rounded on their own (the build forbids contraction
    // into fused multiply-adds), then truncated toward zero.
    const double reciprocal = 1.0 / static_cast<double>(totalWeight);
    const double lumaMean = static_cast<double>(lumaSum) * reciprocal;
    const double luma = lumaMean + static_cast<double>(lumaResidual);
    const double cb = static_cast<double>(cbSum) * reciprocal;
    const double cr = static_cast<double>(crSum) * reciprocal;

    return YcPixel{
        lowSixteenBits(static_cast<std::int32_t>(luma)),
        lowSixteenBits(static_cast<std::int32_t>(cb)),
        lowSixteenBits(static_cast<std::int32_t>(cr)),
    };
}

}  // namespace zidizaz
