#include "engine/thread_pool.h"

#include <algorithm>

namespace zidizaz {
namespace {

// Chunk i of `chunks` over [0, count): contiguous, sizes differing by at most one.
std::int32_t chunkStart(std::int32_t count, std::int32_t chunks, std::int32_t i) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(count) * i / chunks);
}

}  // namespace

ThreadPool::ThreadPool(int threadCount) {
    const int workers = std::max(threadCount, 1) - 1;
    workers_.reserve(static_cast<std::size_t>(workers));
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this, i] { workerLoop(i); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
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
