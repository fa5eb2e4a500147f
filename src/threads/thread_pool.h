// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A fixed set of worker threads for the front ends that own their threads
// (the command line, the benchmarks). The plug-in never uses it: the host
// contract wants the whole frame on the host's calling thread.
//
// parallelFor splits [0, count) into contiguous chunks and runs them on the
// workers and the calling thread, returning when all are done. Work items
// must write disjoint memory; then the result cannot depend on the number of
// threads or on which thread ran which chunk.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zidizaz {

// The system refused a thread (a process limit such as `ulimit -u`, or too
// little address space left for another stack under `ulimit -v`). Thrown by
// ThreadPool's constructor once the threads that did start have been stopped
// and joined, so nothing of the pool is left running. what() reads
// "cannot start N threads: <the system's reason>".
class ThreadStartError : public std::system_error {
public:
    ThreadStartError(std::error_code code, int requestedThreads, int startedThreads);

    // Both count the calling thread, as ThreadPool's threadCount does:
    // startedThreads threads were running when the next one was refused.
    int requestedThreads() const { return requestedThreads_; }
    int startedThreads() const { return startedThreads_; }

private:
    int requestedThreads_;
    int startedThreads_;
};

class ThreadPool {
public:
    // threadCount counts the calling thread: 1 runs everything inline.
    // Throws ThreadStartError when a thread cannot be started.
    explicit ThreadPool(int threadCount);
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int threadCount() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls body(begin, end) over chunks covering [0, count), at most one
    // chunk per thread, and waits for all of them.
    void parallelFor(std::int32_t count, const std::function<void(std::int32_t, std::int32_t)>& body);

    // The number of hardware threads, at least 1.
    static int hardwareThreads();
    // Whether the calling thread runs below the normal priority (a
    // positive niceness), which the pool's threads then take too.
    static bool createdBelowNormalPriority();

    // Whether a thread of the pool may wait for another awake for a while
    // (threads/spin_wait.h): only while the pool has no more threads than the
    // machine, or a spinning thread would keep the one it waits for off its
    // processor; and only for a pool made at the normal priority. One made
    // below it is there to fill the time that other work (an encoder)
    // leaves the processors idle: a spinning thread would take that time
    // from the work, or spin in vain where the work holds its processor.
    bool spinsWhileWaiting() const { return spins_; }

private:
    void workerLoop(int workerIndex);
    void stopWorkers();

    std::vector<std::thread> workers_;
    // A call writes its body, count and chunks, then moves the generation
    // on; a worker that sees the new generation (spinning, or woken on
    // workReady_) reads them, then counts itself out of pending_, and the
    // call returns only once pending_ is zero.
    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable workDone_;
    const std::function<void(std::int32_t, std::int32_t)>* body_ = nullptr;
    std::int32_t count_ = 0;
    std::int32_t chunks_ = 0;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> pending_{0};  // workers not yet through the call
    bool spins_ = false;
    // Whether the workers wait for the call after this one awake (set by
    // each call, read by the workers before they count themselves out),
    // and when the caller last returned.
    bool spinForTheNextCall_ = false;
    std::chrono::steady_clock::time_point lastReturn_{};
    bool stopping_ = false;
};

}  // namespace zidizaz
