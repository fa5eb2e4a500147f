// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The head of a request (its request line and header fields) as the bytes
// of a connection bring it, read with the limits of a server for one page,
// before anything else looks at it: no token, Host or path is checked until
// the head has been read whole and within these limits.
//
// The page's requests are GETs of a few hundred bytes. A head of more than
// kMaxHeaderFields fields or kMaxHeadBytes bytes is refused (431) at the
// point it goes past the limit, so that a client cannot make the server
// hold more than that. Nothing the page sends has a body, and a body would
// be read as the next request, so a request that announces one is refused;
// so is a head that names its Host twice, or that holds what a server might
// read one way and the HTTP library another (bare CR or LF, control
// characters, a field name with spaces, folded lines).
//
// Answers here are never partial: Range and If-Range are left out of the
// head that is handed on, so that every answer is the whole resource (200),
// whatever range is asked for.

#include <cstddef>
#include <string>
#include <string_view>

namespace zidizaz::tune {

inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;  // the request line and the fields, all told
inline constexpr std::size_t kMaxRequestLineBytes = 8000;  // below the HTTP library's own limit, which says less
inline constexpr int kMaxHeaderFields = 48;

struct HeadReading {
    enum class Outcome { kIncomplete, kComplete, kRefused };
    Outcome outcome = Outcome::kIncomplete;
    // kComplete: the bytes the head took from the start of what was
    // received, its empty last line included, and the head to hand on.
    std::size_t length = 0;
    std::string head;
    // kRefused: the status (400, 414 or 431) and what was wrong.
    int status = 0;
    std::string reason;
};

// Reads the head at the start of `received`, the bytes a connection has
// brought since the end of its last request. kIncomplete: more must come.
HeadReading readRequestHead(std::string_view received);

// The whole answer to a request refused before it was handled: a plain-text
// `reason`, after which the connection is closed.
std::string refusalAnswer(int status, std::string_view reason);

}  // namespace zidizaz::tune
