// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A run of a film's frames, FIRST to LAST, as --range takes it and `zidizaz
// ranges` prints it: "120-239", or "120-" to the end of the film. Frames are
// counted from 0, as the filter command counts the frames it decodes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zidizaz::cli {

struct FrameRange {
    std::int64_t first = 0;
    std::optional<std::int64_t> last;  // inclusive; none: to the end of the film

    // "120-239", "120-".
    std::string text() const;
    bool operator==(const FrameRange& other) const { return first == other.first && last == other.last; }

    // "FIRST-LAST" or "FIRST-"; `option` names it in the message. Throws
    // UsageError.
    static FrameRange parse(const std::string& option, std::string_view text);

    // Why this range cannot be written from `input` (as the user named it),
    // which holds `frames` frames: "--range 500-: 'film.mkv' has 240 frames
    // (0 to 239)".
    std::string beyondTheEnd(const std::string& input, std::int64_t frames) const;
};

}  // namespace zidizaz::cli
