// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// How the tuner starts the threads it keeps for its life. The command passes
// one that counts them, so that a thread the system refuses ends the command
// with a count that fits; tests and benchmarks take plain threads.

#include <functional>
#include <thread>

namespace zidizaz::tune {

// Starts a thread running `body`; throws (std::system_error, or the
// caller's own error) when the thread cannot be started.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

inline std::thread startPlainThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace zidizaz::tune
