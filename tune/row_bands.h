// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Spreads work over the rows of a frame: the conversions and views the tuner
// makes at every change of a control would otherwise take longer than the
// filtering on all cores.
//
// The threads are started once, for the renderer's life. Threads started for
// each request each filled an allocator arena of their own (a 1080p clip's
// server grew to 855 MB after 150 requests), and one the system refused in
// the middle of a request ended the server.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tune/thread_starter.h"

namespace zidizaz::tune {

class RowBands {
public:
    // Starts `threads` - 1 helpers (the calling thread is the other one);
    // throws what `startThread` throws, with none of them left running.
    RowBands(std::int32_t threads, const ThreadStarter& startThread);
    ~RowBands();
    RowBands(const RowBands&) = delete;
    RowBands& operator=(const RowBands&) = delete;

    std::int32_t threads() const { return threads_; }

    // Calls work(firstRow, endRow) for bands covering [0, rows), each starting
    // at a multiple of `granule` rows, on up to threads() threads (this one
    // among them), and returns when all are done. The first exception a band
    // throws is rethrown here. Callers take turns.
    template <typename Work>
    void forEachBand(std::int32_t rows, std::int32_t granule, const Work& work) {
        const std::int32_t groups = (rows + granule - 1) / granule;
        const std::int32_t bands = std::max<std::int32_t>(1, std::min(threads_, groups));
        run(bands, [&](std::int32_t index) {
            const std::int32_t first = static_cast<std::int32_t>(std::int64_t{groups} * index / bands) * granule;
            const std::int32_t end =
                std::min(rows, static_cast<std::int32_t>(std::int64_t{groups} * (index + 1) / bands) * granule);
            if (first < end) work(first, end);
        });
    }

private:
    // Runs band(0) here and band(1) .. band(bands - 1) on the helpers.
    void run(std::int32_t bands, const std::function<void(std::int32_t)>& band);
    void help(std::int32_t index);
    void stopHelpers();

    std::int32_t threads_;
    std::vector<std::thread> helpers_;
    std::mutex turn_;  // held by the caller of run()

    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable finished_;
    std::uint64_t round_ = 0;
    const std::function<void(std::int32_t)>* band_ = nullptr;
    std::int32_t bands_ = 0;
    std::int32_t unfinished_ = 0;  // helpers' bands of this round not yet done
    std::vector<std::exception_ptr> failures_;
    bool stopping_ = false;
};

}  // namespace zidizaz::tune
