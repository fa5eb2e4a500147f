// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// One stage of a run on a thread of its own (a reader, a writer, a lane of
// the filter): what it throws is kept, to be thrown again on the run's
// thread once the stages are joined, and ends the run on the stage's own
// thread at once through `onError` (which cancels the queues, so that the
// stages waiting on them end too).

#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "cli/run/thread_tally.h"

namespace zidizaz::cli {

class StageThread {
public:
    StageThread() = default;
    template <typename Body>
    StageThread(ThreadTally& threads, Body body, std::function<void()> onError = {}) {
        thread_ = threads.start([this, body = std::move(body), onError = std::move(onError)]() mutable {
            try {
                body();
            } catch (...) {
                error_ = std::current_exception();
                if (onError) onError();
            }
        });
    }
    StageThread(const StageThread&) = delete;
    StageThread& operator=(const StageThread&) = delete;
    // The owner cancels what the stage waits on first.
    ~StageThread() { join(); }

    void join() {
        if (thread_.joinable()) thread_.join();
    }
    // Once joined: whether the stage threw, and what, thrown again.
    bool failed() const { return error_ != nullptr; }
    void rethrowError() const {
        if (error_) std::rethrow_exception(error_);
    }

private:
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace zidizaz::cli
