// SPDX-License-Identifier: BSD-2-Clause
#include "threads/thread_pool.h"

#include <algorithm>
#include <cerrno>
#include <string>

#if defined(__unix__)
#include <sys/resource.h>
#endif

#include "threads/spin_wait.h"

namespace zidizaz {
namespace {

// Chunk i of `chunks` over [0, count): contiguous, sizes differing by at most one.
std::int32_t chunkStart(std::int32_t count, std::int32_t chunks, std::int32_t i) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(count) * i / chunks);
}

}  // namespace

ThreadStartError::ThreadStartError(std::error_code code, int requestedThreads, int startedThreads)
    : std::system_error(code, "cannot start " + std::to_string(requestedThreads) + " threads"),
      requestedThreads_(requestedThreads),
      startedThreads_(startedThreads) {}

ThreadPool::ThreadPool(int threadCount)
    : spins_(threadCount <= hardwareThreads() && !createdBelowNormalPriority()) {
    const int workers = std::max(threadCount, 1) - 1;
    workers_.reserve(static_cast<std::size_t>(workers));
    // A constructor that throws runs no destructor: the workers already
    // waiting on workReady_ must be stopped and joined here, or the members'
    // destructors would wait on them (the condition variables) or end the
    // process (a joinable std::thread).
    try {
        for (int i = 0; i < workers; ++i) workers_.emplace_back([this, i] { workerLoop(i); });
    } catch (const std::system_error& error) {
        const int started = this->threadCount();
        stopWorkers();
        throw ThreadStartError(error.code(), workers + 1, started);
    } catch (...) {
        stopWorkers();
        throw;
    }
}

ThreadPool::~ThreadPool() { stopWorkers(); }

void ThreadPool::stopWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

int ThreadPool::hardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

bool ThreadPool::createdBelowNormalPriority() {
#if defined(__unix__)
    // The calling thread's own niceness (on Linux each thread has its own;
    // the workers it starts take it).
    errno = 0;
    const int niceness = ::getpriority(PRIO_PROCESS, 0);
    return errno == 0 && niceness > 0;
#else
    return false;
#endif
}

void ThreadPool::parallelFor(std::int32_t count, const std::function<void(std::int32_t, std::int32_t)>& body) {
    if (count <= 0) return;
    const std::int32_t chunks = std::min<std::int32_t>(count, threadCount());
    if (chunks == 1) {
        body(0, count);
        return;
    }
    // Workers wait for the next call awake only while calls follow each
    // other closely (a stream's frames): a caller that comes back seldom (a
    // player's frames in real time) would have them spin for nothing.
    const auto start = std::chrono::steady_clock::now();
    const bool followsClosely = start - lastReturn_ < kSpinForTheNextCall;
    {
        std::lock_guard lock(mutex_);
        body_ = &body;
        count_ = count;
        chunks_ = chunks;
        spinForTheNextCall_ = spins_ && followsClosely;
        pending_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
    }
    workReady_.notify_all();
    // The calling thread takes the last chunk; worker i takes chunk i.
    body(chunkStart(count, chunks, chunks - 1), count);
    // The workers' chunks end about when the caller's does.
    const auto allDone = [this] { return pending_.load(std::memory_order_acquire) == 0; };
    if (!spinUntil(allDone, spins_ ? kSpinBeforeSleeping : std::chrono::microseconds{0})) {
        std::unique_lock lock(mutex_);
        workDone_.wait(lock, allDone);
    }
    body_ = nullptr;
    lastReturn_ = std::chrono::steady_clock::now();
}

void ThreadPool::workerLoop(int workerIndex) {
    std::uint64_t seen = 0;
    bool spinForTheNextCall = false;  // as the last call said
    for (;;) {
        // Callers that filter a stream hand the next frames over straight
        // after the last ones: a worker waits for them awake a little first,
        // and then asleep.
        const auto called = [&] { return generation_.load(std::memory_order_acquire) != seen; };
        if (!spinUntil(called, spinForTheNextCall ? kSpinForTheNextCall : std::chrono::microseconds{0})) {
            std::unique_lock lock(mutex_);
            workReady_.wait(lock, [&] { return stopping_ || called(); });
            if (stopping_) return;
        }
        // Every worker counts itself done, even one without a chunk, so the
        // call (and with it what it wrote before the generation) stays as it
        // is until every worker has read it.
        seen = generation_.load(std::memory_order_relaxed);
        if (workerIndex < chunks_ - 1) {
            (*body_)(chunkStart(count_, chunks_, workerIndex), chunkStart(count_, chunks_, workerIndex + 1));
        }
        // Read before counting out: the next call may change it once pending_ is zero.
        spinForTheNextCall = spinForTheNextCall_;
        // The caller spins on the count (then it needs no notification) or
        // sleeps, having seen it above zero under the mutex: the
        // notification under the mutex reaches it either way.
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard lock(mutex_);
            workDone_.notify_one();
        }
    }
}

}  // namespace zidizaz
