// SPDX-License-Identifier: BSD-2-Clause
#include "cli/run/thread_tally.h"

#include <string>

namespace zidizaz::cli {

// An error code is reduced to its text here, so both kinds of refusal end in the string overload,
// which writes the message.
CliError ThreadTally::refused(const std::error_code& reason, int runningWhenRefused) const {
    return refused(reason.message(), runningWhenRefused);
}

CliError ThreadTally::refusedInLibrary(const std::string& message, int runningWhenRefused) const {
    // The last match wins, so an earlier "threads: " in the message is passed over; 9 is the
    // length of that marker, and a message without it is quoted whole.
    const std::size_t reason = message.rfind("threads: ");
    return refused(reason == std::string::npos ? message : message.substr(reason + 9), runningWhenRefused);
}

CliError ThreadTally::refused(const std::string& reason, int runningWhenRefused) const {
    std::string message = "cannot start " + std::to_string(requestedThreads_) +
                          (requestedThreads_ == 1 ? " thread: " : " threads: ") + reason;
    // With 104 threads running, 4 of them service threads and 2 started per requested one, 50 fit;
    // the division rounds down.
    const int fits = (runningWhenRefused - serviceThreads_) / threadsPerRequested_;
    // A suggestion of zero, or one no lower than the request, would not help.
    if (fits >= 1 && fits < requestedThreads_) {
        message += "; try --threads " + std::to_string(fits);
    } else {
        message += " (the system allows this process no more threads; see ulimit -u and ulimit -v)";
    }
    return CliError(message);
}

}  // namespace zidizaz::cli
