// SPDX-License-Identifier: BSD-2-Clause
#include "preview/frame_views.h"

#include <algorithm>

namespace zidizaz::preview {
namespace {

// Makes the picture of a chosen view from the forms of one frame, and maps views to names and back
// through a single table. renderView passes source, filtered and high band to workingImage, while
// the difference and the mask are worked out here pixel by pixel. The mask compares the residuals
// in FrameForms with its threshold; lumaResidual recovers such residuals from high-band luma. A
// region is not clipped to the frame, so it has to lie inside it.
struct ViewNames {
    View view;
    const char* name;
    const char* caption;
};

constexpr ViewNames kViewNames[] = {
    {View::kSource, "source", "source"},
    {View::kFiltered, "filtered", "filtered"},
    {View::kDifference, "difference", "difference x10"},
    {View::kMask, "mask", "mask: smoothed pixels"},
    {View::kHighBand, "high-band", "high band x10"},
};

const ViewNames& namesOf(View view) {
    // The result of the search is dereferenced without a test for the end, so each View must have
    // a row in kViewNames; add the row together with the enumerator.
    return *std::find_if(std::begin(kViewNames), std::end(kViewNames), [&](const ViewNames& n) { return n.view == view; });
}

std::int16_t saturate16(std::int32_t value) { return static_cast<std::int16_t>(std::clamp(value, -32768, 32767)); }

// filtered - source, amplified around mid grey; colour differences show as colour.
RgbImage differenceImage(const FrameForms& forms, const Region& region) {
    RgbImage image(region.width, region.height, Rgb{0, 0, 0});
    for (std::int32_t y = 0; y < region.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(region.y + y) * static_cast<std::size_t>(forms.width);
        for (std::int32_t x = 0; x < region.width; ++x) {
            const zidizaz_yc_pixel& s = forms.source[row + region.x + x];
            const zidizaz_yc_pixel& f = forms.filtered[row + region.x + x];
            // A luma difference of 30 becomes 2048 + 300 = 2348. One of 4000 would be 42048, which
            // saturates to 32767; a bare narrowing would wrap it to a negative luma and show black
            // instead of white.
            const zidizaz_yc_pixel d{saturate16(kMidGrey + kViewGain * (f.y - s.y)), saturate16(kViewGain * (f.cb - s.cb)),
                                     saturate16(kViewGain * (f.cr - s.cr))};
            image.set(x, y, workingToRgb(d));
        }
    }
    return image;
}

// The source in dimmed grey, the pixels the smoother is let at in amber over it.
RgbImage maskImage(const FrameForms& forms, const Region& region) {
    RgbImage image(region.width, region.height, Rgb{0, 0, 0});
    for (std::int32_t y = 0; y < region.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(region.y + y) * static_cast<std::size_t>(forms.width);
        for (std::int32_t x = 0; x < region.width; ++x) {
            const std::size_t i = row + region.x + x;
            // Scales luma 0..4096 to 0..255, so 2048 gives 127. The clamp keeps luma outside that
            // span from wrapping in the byte casts below.
            const std::int32_t grey = std::clamp(forms.source[i].y * 255 / 4096, 0, 255);
            if (isSmoothed(forms.residual[i], forms.threshold)) {
                // Grey 0 gives (160, 96, 0) and grey 255 gives (255, 216, 51), so the picture's
                // light and dark still show through the amber and no channel leaves a byte.
                image.set(x, y, Rgb{static_cast<std::uint8_t>(160 + grey * 95 / 255),
                                    static_cast<std::uint8_t>(96 + grey * 120 / 255), static_cast<std::uint8_t>(grey / 5)});
            } else {
                // At most 102, below the least red of the amber, so marked pixels stand out even
                // against white.
                const auto dim = static_cast<std::uint8_t>(grey * 2 / 5);
                image.set(x, y, Rgb{dim, dim, dim});
            }
        }
    }
    return image;
}

}  // namespace

const char* viewName(View view) { return namesOf(view).name; }
const char* viewCaption(View view) { return namesOf(view).caption; }

std::optional<View> viewFromName(std::string_view name) {
    for (const ViewNames& names : kViewNames) {
        if (name == names.name) return names.view;
    }
    return std::nullopt;
}

std::vector<std::int32_t> lumaResidual(const zidizaz_yc_pixel* highBandOutput, std::size_t pixels) {
    std::vector<std::int32_t> residual(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::int32_t amplified = highBandOutput[i].y - kMidGrey;
        // Residual 12 arrives as 2168, and 120 / 10 gives it back. Residual 3100 would be 33048,
        // which wraps to -32488; less 2048 that is -34536, no multiple of 10, so it reads as
        // kLargeResidual and stays unsmoothed at thresholds up to 32768.
        residual[i] = amplified % kViewGain == 0 ? amplified / kViewGain : kLargeResidual;
    }
    return residual;
}

RgbImage renderView(View view, const FrameForms& forms, const Region& region) {
    switch (view) {
        case View::kSource:
            return workingImage(forms.source, forms.width, region);
        case View::kFiltered:
            return workingImage(forms.filtered, forms.width, region);
        case View::kHighBand:
            return workingImage(forms.highBand, forms.width, region);
        case View::kDifference:
            return differenceImage(forms, region);
        case View::kMask:
            return maskImage(forms, region);
    }
    // Reached only by a value that is none of the enumerators; the caller then gets an empty 0 x 0
    // image.
    return {};
}

}  // namespace zidizaz::preview
