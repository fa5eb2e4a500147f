// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The ways of looking at one frame under one set of settings that the
// snapshot and the tuner offer: the source, the filtered frame, their
// difference amplified, the mask of the pixels the threshold lets the
// smoother change, and the high band the filter works on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/rgb_image.h"
#include "zidizaz/zidizaz.h"

namespace zidizaz::preview {

enum class View { kSource, kFiltered, kDifference, kMask, kHighBand };

inline constexpr View kAllViews[] = {View::kSource, View::kFiltered, View::kDifference, View::kMask, View::kHighBand};

// The name a view goes by in a request ("high-band"), and its caption in a picture.
const char* viewName(View view);
const char* viewCaption(View view);
std::optional<View> viewFromName(std::string_view name);

// Difference and high band are amplified this much, around mid grey.
inline constexpr std::int32_t kViewGain = 10;
inline constexpr std::int32_t kMidGrey = 2048;

// One frame, stride = width, in every form the views are made from.
struct FrameForms {
    std::int32_t width = 0;
    std::int32_t height = 0;
    const zidizaz_yc_pixel* source = nullptr;
    // The filter's output as it will be written (through the stream's codes and back).
    const zidizaz_yc_pixel* filtered = nullptr;
    // The high-band view as it will be written.
    const zidizaz_yc_pixel* highBand = nullptr;
    // The luma residual of every pixel (see lumaResidual).
    const std::int32_t* residual = nullptr;
    // The threshold the filtered frame was made with.
    std::int32_t threshold = 0;
};

// Whether the smoother is let at a pixel with this luma residual.
inline bool isSmoothed(std::int32_t residual, std::int32_t threshold) {
    return (residual < 0 ? -residual : residual) < threshold;
}

// The luma residual (source minus the low-band picture) of each pixel, read
// back from the filter's high-band output *before* it is written out: its
// luma is the residual times 10 plus 2048, kept to 16 bits. Residuals
// beyond -3481..3071 wrap there; a wrapped value is no multiple of 10 away
// from 2048 (65536 is none) and reads as kLargeResidual, except for
// residuals outside -29695..29286, five wraps away, far beyond anything a
// frame converted from a stream can have.
inline constexpr std::int32_t kLargeResidual = 32768;
std::vector<std::int32_t> lumaResidual(const zidizaz_yc_pixel* highBandOutput, std::size_t pixels);

RgbImage renderView(View view, const FrameForms& forms, const Region& region);

}  // namespace zidizaz::preview
