// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A client of the tuner's server over real loopback sockets, for the tests
// and the load run: requests written byte for byte as given, answers read
// with a deadline, so that a server that never answers fails a check
// instead of hanging it.

#include <chrono>
#include <string>
#include <string_view>

namespace zidizaz::tune::testing {

using Clock = std::chrono::steady_clock;

struct Reply {
    int status = 0;  // 0: no answer (refused, closed or too late)
    std::string headers;
    std::string body;
};

// A connection to 127.0.0.1:port, or -1 when none could be made.
int connectToLoopback(int port);
// Sends all of `bytes`; false when the connection broke.
bool sendAll(int fd, std::string_view bytes);
// Reads one answer from `fd`: its head, then Content-Length bytes of body
// (none for an answer to HEAD), or whatever came before the connection
// ended or `deadline` passed.
Reply readReply(int fd, bool toHead, Clock::time_point deadline);

// One request as written, over a fresh connection, answered within `patience`.
Reply ask(int port, const std::string& request, std::chrono::milliseconds patience = std::chrono::seconds(30));
// GET `target` with the server's own Host and "Connection: close".
Reply get(int port, const std::string& target, std::chrono::milliseconds patience = std::chrono::seconds(30));

}  // namespace zidizaz::tune::testing
