// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A small bitmap font of the printable ASCII characters, for the labels the
// pictures carry: glyphs of 5 x 8 pixels (one row for descenders) in cells of
// 6 x 10, drawn at a whole-number scale with no smoothing.

#include <cstdint>
#include <string>

#include "preview/rgb_image.h"

namespace zidizaz::preview {

inline constexpr int kGlyphColumns = 5;
inline constexpr int kGlyphRows = 8;
inline constexpr int kCellColumns = kGlyphColumns + 1;
inline constexpr int kCellRows = kGlyphRows + 2;

// Whether the glyph of `character` has ink at (column, row); characters the
// font lacks show as a box.
bool glyphInk(char character, int column, int row);

// The width of `text` drawn at `scale`, without the space after its last glyph.
std::int32_t textWidth(const std::string& text, int scale);

// Draws `text` with its top-left corner at (left, top); what falls outside
// the image is left out.
void drawText(RgbImage& image, std::int32_t left, std::int32_t top, const std::string& text, Rgb ink, int scale);

}  // namespace zidizaz::preview
