#include "preview/frame_figures.h"

#include <cstdlib>

#include "preview/frame_views.h"

namespace zidizaz::preview {

double smoothedShare(const std::vector<std::int32_t>& residual, std::int32_t threshold) {
    if (residual.empty()) return 0.0;
    std::size_t smoothed = 0;
    for (const std::int32_t r : residual) smoothed += isSmoothed(r, threshold) ? 1 : 0;
    return static_cast<double>(smoothed) / static_cast<double>(residual.size());
}

std::optional<double> blockiness(const zidizaz_yc_pixel* frame, std::int32_t width, std::int32_t height) {
    // Sums of whole steps stay exact in 64 bits for any frame.
    std::int64_t acrossSum = 0;
    std::int64_t acrossCount = 0;
    std::int64_t insideSum = 0;
    std::int64_t insideCount = 0;
    auto count = [&](std::int32_t position, std::int32_t step) {
        if (position % 8 == 0) {
            acrossSum += step;
            ++acrossCount;
        } else {
            insideSum += step;
            ++insideCount;
        }
    };
    for (std::int32_t y = 0; y < height; ++y) {
        const zidizaz_yc_pixel* row = frame + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            if (x > 0) count(x, std::abs(row[x].y - row[x - 1].y));
            if (y > 0) count(y, std::abs(row[x].y - row[x - width].y));
        }
    }
    if (acrossCount == 0 || insideCount == 0 || insideSum == 0) return std::nullopt;
    return (static_cast<double>(acrossSum) / static_cast<double>(acrossCount)) /
           (static_cast<double>(insideSum) / static_cast<double>(insideCount));
}

double workingUnitsPerCode(zidizaz_range range) { return range == ZIDIZAZ_RANGE_FULL ? 4096.0 / 255.0 : 4096.0 / 219.0; }

}  // namespace zidizaz::preview
