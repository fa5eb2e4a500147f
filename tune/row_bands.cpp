// SPDX-License-Identifier: BSD-2-Clause
#include "tune/row_bands.h"

#include <algorithm>

namespace zidizaz::tune {

// Keeps a fixed set of helper threads asleep between rounds and wakes them to run one callable
// under different indexes, with the caller taking index 0 itself. run() publishes the callable,
// the band count and a new round number under mutex_. help() sees the new number, runs its index
// outside the lock and counts itself off. The callable is kept only by pointer, which holds
// because run() returns after the count has reached zero.
RowBands::RowBands(std::int32_t threads, const ThreadStarter& startThread) : threads_(std::max<std::int32_t>(1, threads)) {
    try {
        for (std::int32_t index = 1; index < threads_; ++index) {
            helpers_.push_back(startThread([this, index] { help(index); }));
        }
    } catch (...) {
        // A failed constructor gets no destructor call, and destroying a joinable std::thread
        // would terminate the program.
        stopHelpers();
        throw;
    }
}

RowBands::~RowBands() { stopHelpers(); }

void RowBands::stopHelpers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
    helpers_.clear();
}

void RowBands::run(std::int32_t bands, const std::function<void(std::int32_t)>& band) {
    const std::lock_guard turn(turn_);
    {
        const std::lock_guard lock(mutex_);
        band_ = &band;
        bands_ = bands;
        unfinished_ = bands - 1;
        failures_.assign(static_cast<std::size_t>(bands), nullptr);
        ++round_;
    }
    if (bands > 1) started_.notify_all();
    std::exception_ptr failure;
    try {
        band(0);
    } catch (...) {
        // Kept until the helpers are done, as they may still be using band.
        failure = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return unfinished_ == 0; });
    band_ = nullptr;
    if (!failure) {
        for (const std::exception_ptr& helperFailure : failures_) {
            if (helperFailure) {
                failure = helperFailure;
                break;
            }
        }
    }
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
}

void RowBands::help(std::int32_t index) {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        started_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_) return;
        // Noted before the index check, or a helper sitting out would find the round new again and
        // spin.
        seen = round_;
        // A helper beyond this round's bands sits it out.
        if (index >= bands_) continue;
        const std::function<void(std::int32_t)>& band = *band_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            band(index);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        failures_[static_cast<std::size_t>(index)] = failure;
        if (--unfinished_ == 0) finished_.notify_one();
    }
}

}  // namespace zidizaz::tune
