// SPDX-License-Identifier: BSD-2-Clause
#include "preview/frame_figures.h"

#include <cstdlib>

#include "preview/frame_views.h"

namespace zidizaz::preview {

// Reduces a frame to two figures: the share of luma residuals under the threshold, and the ratio
// of the mean luma step on the 8-pixel grid lines to the mean step elsewhere. The frame overload
// of blockiness runs blockSteps over all rows and hands the sums to the other overload, which
// divides. Callers that split the rows can add the partial BlockSteps with += and divide once at
// the end.
double smoothedShare(const std::vector<std::int32_t>& residual, std::int32_t threshold) {
    if (residual.empty()) return 0.0;
    std::size_t smoothed = 0;
    for (const std::int32_t r : residual) smoothed += isSmoothed(r, threshold) ? 1 : 0;
    return static_cast<double>(smoothed) / static_cast<double>(residual.size());
}

BlockSteps& BlockSteps::operator+=(const BlockSteps& other) {
    acrossSum += other.acrossSum;
    acrossCount += other.acrossCount;
    insideSum += other.insideSum;
    insideCount += other.insideCount;
    return *this;
}

BlockSteps blockSteps(const zidizaz_yc_pixel* frame, std::int32_t width, std::int32_t firstRow, std::int32_t endRow) {
    // Sums of whole steps stay exact in 64 bits for any frame.
    BlockSteps steps;
    // The position is that of the right or lower pixel of a pair: 8 counts the step 7|8 as across,
    // 9 counts 8|9 as inside. Position 0 would count as across too, so the loops below leave it
    // out.
    auto count = [&](std::int32_t position, std::int32_t step) {
        if (position % 8 == 0) {
            steps.acrossSum += step;
            ++steps.acrossCount;
        } else {
            steps.insideSum += step;
            ++steps.insideCount;
        }
    };
    for (std::int32_t y = firstRow; y < endRow; ++y) {
        const zidizaz_yc_pixel* row = frame + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            if (x > 0) count(x, std::abs(row[x].y - row[x - 1].y));
            // Tests y against 0, not firstRow: a part starting at row 8 reads row 7, so the step
            // between two parts is counted once. The pointer must therefore be the start of the
            // whole frame.
            if (y > 0) count(y, std::abs(row[x].y - row[x - width].y));
        }
    }
    return steps;
}

std::optional<double> blockiness(const BlockSteps& steps) {
    // Each of these zeros would end up in a divisor below; an 8x8 frame, for instance, has no step
    // across the grid.
    if (steps.acrossCount == 0 || steps.insideCount == 0 || steps.insideSum == 0) return std::nullopt;
    return (static_cast<double>(steps.acrossSum) / static_cast<double>(steps.acrossCount)) /
           (static_cast<double>(steps.insideSum) / static_cast<double>(steps.insideCount));
}

std::optional<double> blockiness(const zidizaz_yc_pixel* frame, std::int32_t width, std::int32_t height) {
    return blockiness(blockSteps(frame, width, 0, height));
}

double workingUnitsPerCode(zidizaz_range range) { return range == ZIDIZAZ_RANGE_FULL ? 4096.0 / 255.0 : 4096.0 / 219.0; }

}  // namespace zidizaz::preview
