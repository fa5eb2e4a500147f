// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Starts the threads of a run and counts them, so that a thread the system
// refuses (a process limit such as `ulimit -u`, or no address space left for
// another stack under `ulimit -v`) ends the run with a message that says what
// to do: "cannot start 1024 threads: Resource temporarily unavailable; try
// --threads 250". The suggested count is the number of threads that were
// running when the system said no, less the ones the run needs whatever
// --threads says (the reader and the writer of the filter command).

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/base/cli_error.h"
#include "zidizaz/zidizaz.hpp"

namespace zidizaz::cli {

class ThreadTally {
public:
    // `requestedThreads`: the filter threads the run asked for (--threads);
    // `serviceThreads`: the threads it starts besides them;
    // `threadsPerRequested`: the threads the run starts for each of
    // --threads (the tuner draws its views on as many as it filters on).
    ThreadTally(int requestedThreads, int serviceThreads, int threadsPerRequested = 1)
        : requestedThreads_(requestedThreads), serviceThreads_(serviceThreads), threadsPerRequested_(threadsPerRequested) {}

    // Each throws CliError (with nothing left running of what it started)
    // when the system refuses a thread.
    template <typename Body>
    std::thread start(Body&& body) {
        try {
            std::thread thread(std::forward<Body>(body));
            ++running_;
            return thread;
        } catch (const std::system_error& error) {
            throw refused(error.code(), running_);
        }
    }
    // Runs `setUp`, which makes something of the library that starts
    // `threads` threads (the calling one included), and returns what it made.
    template <typename SetUp>
    auto startInLibrary(int threads, SetUp&& setUp) {
        try {
            auto made = setUp();
            running_ += threads - 1;
            return made;
        } catch (const Error& error) {
            if (error.status() != ZIDIZAZ_ERROR_THREADS) throw;
            throw refusedInLibrary(error.what(), running_ + zidizaz_last_threads_started() - 1);
        }
    }

    int running() const { return running_; }

private:
    CliError refused(const std::error_code& reason, int runningWhenRefused) const;
    CliError refused(const std::string& reason, int runningWhenRefused) const;
    // The library's message ends in the system's reason: "...threads: <reason>".
    CliError refusedInLibrary(const std::string& message, int runningWhenRefused) const;

    int requestedThreads_;
    int serviceThreads_;
    int threadsPerRequested_;
    int running_ = 1;  // the calling thread
};

}  // namespace zidizaz::cli
