// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Pictures laid out on one sheet: a few title lines on top, then the panels
// in rows, each under its caption, on a dark background.

#include <string>
#include <vector>

#include "preview/rgb_image.h"

namespace zidizaz::preview {

struct Panel {
    std::string caption;
    RgbImage image;
};

// Background between the panels, and its width around and between them.
inline constexpr Rgb kSheetBackground{48, 48, 48};
inline constexpr std::int32_t kSheetGap = 8;

// Every panel must have the size of the first. Up to `columns` panels a row.
// The text is drawn as large as the pictures allow (up to three times the
// font's size) while every line fits its width.
RgbImage contactSheet(const std::vector<std::string>& titleLines, const std::vector<Panel>& panels, int columns);

}  // namespace zidizaz::preview
