// SPDX-License-Identifier: BSD-2-Clause
#include "cli/run/frame_range.h"

#include <charconv>

#include "cli/base/cli_error.h"

namespace zidizaz::cli {

// Reads, prints and explains a range of frames given as FIRST-LAST or FIRST-. A missing last
// stands for the end of the film in parse() and text() alike, so the text of a parsed range parses
// back to an equal one. parse() knows nothing of the film's length; beyondTheEnd() words the
// message once the number of frames is known.
std::string FrameRange::text() const {
    return std::to_string(first) + "-" + (last ? std::to_string(*last) : std::string());
}

std::string FrameRange::beyondTheEnd(const std::string& input, std::int64_t frames) const {
    // Handled apart, since 0 frames would otherwise be shown as "0 to -1".
    if (frames <= 0) return "--range " + text() + ": " + input + " gives no frame of video that could be decoded";
    return "--range " + text() + ": " + input + " has " + std::to_string(frames) + " frames (0 to " +
           std::to_string(frames - 1) + ")";
}

FrameRange FrameRange::parse(const std::string& option, std::string_view text) {
    const std::string shown = option + " " + std::string(text);
    const std::size_t dash = text.find('-');
    auto number = [&](std::string_view digits) -> std::optional<std::int64_t> {
        std::int64_t value = 0;
        // Digits only: from_chars would take a sign.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return value;
    };
    // Without a dash this takes the whole text, so "120" gives a number and needs the npos test to
    // be refused.
    const std::optional<std::int64_t> first = number(text.substr(0, dash));
    if (dash == std::string_view::npos || !first) {
        throw UsageError(shown + ": give the frames as FIRST-LAST or FIRST- (to the end), counted from 0, e.g. 0-239");
    }
    FrameRange range{*first, std::nullopt};
    if (dash + 1 == text.size()) return range;
    range.last = number(text.substr(dash + 1));
    // An empty last would mean an open range, so a malformed end such as "2-3" in "1-2-3" must be
    // refused here.
    if (!range.last) {
        throw UsageError(shown + ": give the frames as FIRST-LAST or FIRST- (to the end), counted from 0, e.g. 0-239");
    }
    if (*range.last < range.first) throw UsageError(shown + ": the last frame comes before the first");
    return range;
}

}  // namespace zidizaz::cli
