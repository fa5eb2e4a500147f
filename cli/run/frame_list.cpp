// SPDX-License-Identifier: BSD-2-Clause
#include "cli/run/frame_list.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "cli/base/cli_error.h"

namespace zidizaz::cli {
namespace {

// Turns the text of --frames into inclusive ranges and tells whether a frame number lies in one of
// them. FrameList::parse() cuts the text at commas and each item at its first dash; the pieces go
// through this helper, which gets the whole item too so that its error can quote it. A single
// number becomes a range with equal ends and an open one ends at kOpenEnd, so contains() tests all
// three forms with the same comparison.
std::int64_t parseFrameNumber(std::string_view digits, std::string_view item) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars takes a minus sign, so the second half of "5--3" would otherwise be read as -3.
    const bool onlyDigits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits.empty() || !onlyDigits || error != std::errc() || end != digits.data() + digits.size()) {
        throw UsageError("--frames: '" + std::string(item) +
                         "' is not a frame number N, a range N-M or an open range N- (frames count from 0)");
    }
    return value;
}

}  // namespace

FrameList FrameList::parse(std::string_view text) {
    FrameList list;
    list.selectsAll_ = false;
    if (text.empty()) throw UsageError("--frames: the list is empty (example: 0-99,250,300-)");
    std::size_t start = 0;
    // At start == size the loop runs once more, so that the trailing comma of "1," is refused as
    // an empty item; without one, start ends at size + 1.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        if (item.empty()) throw UsageError("--frames: empty item in '" + std::string(text) + "'");
        const std::size_t dash = item.find('-');
        Range range{};
        if (dash == std::string_view::npos) {
            range.first = range.last = parseFrameNumber(item, item);
        } else {
            range.first = parseFrameNumber(item.substr(0, dash), item);
            const std::string_view rest = item.substr(dash + 1);
            range.last = rest.empty() ? kOpenEnd : parseFrameNumber(rest, item);
            if (range.last < range.first) {
                throw UsageError("--frames: range '" + std::string(item) + "' ends before it starts");
            }
        }
        list.ranges_.push_back(range);
        start = comma + 1;
    }
    return list;
}

bool FrameList::contains(std::int64_t frameIndex) const {
    if (selectsAll_) return true;
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [frameIndex](const Range& r) { return frameIndex >= r.first && frameIndex <= r.last; });
}

}  // namespace zidizaz::cli
