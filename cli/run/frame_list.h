// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The frames selected by --frames, e.g. "0-99,250,300-": single frames,
// closed ranges and ranges open to the end of the stream, counted from 0.
// Frames outside the list pass through the command untouched.

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace zidizaz::cli {

class FrameList {
public:
    // Every frame.
    FrameList() = default;

    // Throws UsageError naming the faulty item of the list.
    static FrameList parse(std::string_view text);

    bool contains(std::int64_t frameIndex) const;
    bool selectsAll() const { return selectsAll_; }

private:
    struct Range {
        std::int64_t first;
        std::int64_t last;  // inclusive; kOpenEnd for "N-"
    };
    static constexpr std::int64_t kOpenEnd = std::numeric_limits<std::int64_t>::max();

    bool selectsAll_ = true;
    std::vector<Range> ranges_;  // in the order given, may overlap
};

}  // namespace zidizaz::cli
