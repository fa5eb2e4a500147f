// SPDX-License-Identifier: BSD-2-Clause
#include "preview/contact_sheet.h"

#include <algorithm>

#include "preview/bitmap_font.h"

namespace zidizaz::preview {
namespace {

constexpr Rgb kTitleInk{235, 235, 235};
constexpr Rgb kCaptionInk{200, 200, 200};

// Finds one text scale for the whole sheet. A panel width of 720 starts at 2 and 1920 is capped at
// 3; the scale then drops until everything fits. At 1 it stops without testing, so overlong text
// is still drawn.
int textScale(const std::vector<std::string>& titleLines, const std::vector<Panel>& panels, std::int32_t sheetWidth,
              std::int32_t panelWidth) {
    // Text about a fortieth of a panel's width high reads well beside it.
    int scale = std::clamp(panelWidth / 320, 1, 3);
    // Titles may span the sheet less a gap on each side, while a caption must stay within its own
    // panel.
    auto fits = [&](int s) {
        for (const std::string& line : titleLines) {
            if (textWidth(line, s) > sheetWidth - 2 * kSheetGap) return false;
        }
        for (const Panel& panel : panels) {
            if (textWidth(panel.caption, s) > panelWidth) return false;
        }
        return true;
    };
    while (scale > 1 && !fits(scale)) --scale;
    return scale;
}

}  // namespace

RgbImage contactSheet(const std::vector<std::string>& titleLines, const std::vector<Panel>& panels, int columns) {
    const std::int32_t panelWidth = panels.empty() ? 0 : panels.front().image.width();
    const std::int32_t panelHeight = panels.empty() ? 0 : panels.front().image.height();
    const auto count = static_cast<std::int32_t>(panels.size());
    // At least 1 even without panels or with columns at zero or below, which keeps the division
    // that follows defined.
    const std::int32_t perRow = std::max(1, std::min(columns, count));
    // Rounds up: 5 panels at 2 per row need 3 rows.
    const std::int32_t rows = (count + perRow - 1) / perRow;
    // One more gap than panels: two of 720 make 1440 + 24 = 1464.
    const std::int32_t width = perRow * panelWidth + (perRow + 1) * kSheetGap;
    const int scale = textScale(titleLines, panels, width, panelWidth);
    const std::int32_t lineHeight = kCellRows * scale;
    const std::int32_t titleHeight = static_cast<std::int32_t>(titleLines.size()) * lineHeight;
    // Each cell carries the gap beneath it, so the sheet's height needs no extra bottom margin.
    const std::int32_t cellHeight = lineHeight + panelHeight + kSheetGap;
    RgbImage sheet(width, kSheetGap + titleHeight + kSheetGap + rows * cellHeight, kSheetBackground);

    for (std::size_t line = 0; line < titleLines.size(); ++line) {
        drawText(sheet, kSheetGap, kSheetGap + static_cast<std::int32_t>(line) * lineHeight, titleLines[line], kTitleInk,
                 scale);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t left = kSheetGap + (i % perRow) * (panelWidth + kSheetGap);
        const std::int32_t top = kSheetGap + titleHeight + kSheetGap + (i / perRow) * cellHeight;
        drawText(sheet, left, top, panels[i].caption, kCaptionInk, scale);
        sheet.paste(panels[i].image, left, top + lineHeight);
    }
    return sheet;
}

}  // namespace zidizaz::preview
