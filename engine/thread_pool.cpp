// SPDX-License-Identifier: BSD-2-Clause
#include "engine/thread_pool.h"

#include <algorithm>
#include <string>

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

ThreadPool::ThreadPool(int threadCount) {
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

void ThreadPool::parallelFor(std::int32_t count, const std::function<void(std::int32_t, std::int32_t)>& body) {
    if (count <= 0) return;
    const std::int32_t chunks = std::min<std::int32_t>(count, threadCount());
    if (chunks == 1) {
        body(0, count);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        body_ = &body;
        count_ = count;
        chunks_ = chunks;
        pending_ = chunks - 1;
        ++generation_;
    }
    workReady_.notify_all();
    // The calling thread takes the last chunk; worker i takes chunk i.
    body(chunkStart(count, chunks, chunks - 1), count);
    std::unique_lock lock(mutex_);
    workDone_.wait(lock, [this] { return pending_ == 0; });
    body_ = nullptr;
}

void ThreadPool::workerLoop(int workerIndex) {
    std::uint64_t seen = 0;
    for (;;) {
        const std::function<void(std::int32_t, std::int32_t)>* body = nullptr;
        std::int32_t begin = 0, end = 0;
        {
            std::unique_lock lock(mutex_);
            workReady_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            if (workerIndex >= chunks_ - 1) continue;  // fewer chunks than workers this time
            body = body_;
            begin = chunkStart(count_, chunks_, workerIndex);
            end = chunkStart(count_, chunks_, workerIndex + 1);
        }
        (*body)(begin, end);
        {
            std::lock_guard lock(mutex_);
            if (--pending_ == 0) workDone_.notify_one();
        }
    }
}

}  // namespace zidizaz
