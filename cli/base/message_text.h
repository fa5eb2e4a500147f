// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Bytes of the input shown in messages. A crafted stream must not put
// terminal escape sequences (clear the screen, set the window title) or a
// stray carriage return on the user's terminal, and a damaged one must not
// fill it: bytes outside printable ASCII are shown escaped ("\x1b", "\r"),
// a backslash as "\\", and long fields are cut.

#include <cstddef>
#include <string>
#include <string_view>

namespace zidizaz::cli {

inline constexpr std::size_t kMaxShownBytes = 40;

// `bytes` escaped, at most `maxShown` of them, then "... (N bytes)" when cut.
std::string escapedForMessage(std::string_view bytes, std::size_t maxShown = kMaxShownBytes);

}  // namespace zidizaz::cli
