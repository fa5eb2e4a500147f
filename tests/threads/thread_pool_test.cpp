// SPDX-License-Identifier: BSD-2-Clause
#include "threads/thread_pool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sanitizer_build.h"

namespace zidizaz {
namespace {

// Every index of [0, count) is visited exactly once, whatever the thread
// count, including counts below the number of threads, and the pool can be
// reused for many rounds.
TEST(ThreadPool, VisitsEveryIndexOnceForAnyThreadCount) {
    for (int threads : {1, 2, 3, 8}) {
        ThreadPool pool(threads);
        EXPECT_EQ(pool.threadCount(), threads);
        for (std::int32_t count : {0, 1, 2, 7, 68, 1000}) {
            for (int round = 0; round < 20; ++round) {
                std::vector<std::atomic<int>> visits(static_cast<std::size_t>(count));
                pool.parallelFor(count, [&](std::int32_t begin, std::int32_t end) {
                    ASSERT_LE(0, begin);
                    ASSERT_LE(begin, end);
                    ASSERT_LE(end, count);
                    for (std::int32_t i = begin; i < end; ++i) ++visits[static_cast<std::size_t>(i)];
                });
                for (std::int32_t i = 0; i < count; ++i)
                    ASSERT_EQ(visits[static_cast<std::size_t>(i)], 1) << threads << " threads, count " << count;
            }
        }
    }
}

TEST(ThreadPool, NonPositiveThreadCountRunsInline) {
    ThreadPool pool(0);
    EXPECT_EQ(pool.threadCount(), 1);
    int calls = 0;
    pool.parallelFor(5, [&](std::int32_t begin, std::int32_t end) {
        EXPECT_EQ(begin, 0);
        EXPECT_EQ(end, 5);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
}

// Room for a handful of thread stacks beyond what the process maps now.
void limitAddressSpace() {
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64u << 20);
    const struct rlimit rl {limit, limit};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &rl) != 0) std::_Exit(3);
}

// A refused thread used to leave the constructor waiting for ever on the
// workers it had started. Now it stops them and says how far it got.
TEST(ThreadPool, RefusedThreadEndsTheConstructorWithTheCountsAndTheReason) {
    if (zidizaz::testing::kSanitizerBuild) GTEST_SKIP() << "an address space limit does not work under the sanitizers";
    EXPECT_EXIT(
        {
            ::alarm(30);  // a hang fails the case instead of stalling the suite
            limitAddressSpace();
            try {
                ThreadPool pool(1024);
            } catch (const ThreadStartError& error) {
                const bool fits = error.requestedThreads() == 1024 && error.startedThreads() >= 1 &&
                                  error.startedThreads() < 1024 && error.code().value() == EAGAIN &&
                                  std::string(error.what()).rfind("cannot start 1024 threads: ", 0) == 0;
                std::fprintf(stderr, "%s (%d started)\n", error.what(), error.startedThreads());
                std::_Exit(fits ? 0 : 4);
            }
            std::_Exit(5);  // every thread started: the limit was not low enough
        },
        ::testing::ExitedWithCode(0), "cannot start 1024 threads: Resource temporarily unavailable");
}

}  // namespace
}  // namespace zidizaz

#if defined(__linux__)
// A pool made on a thread below the normal priority (the command's filter
// beside an encoder) fills idle time: its threads never wait awake. One made
// at the normal priority with no more threads than the machine does.
TEST(ThreadPool, APoolMadeBelowNormalPriorityNeverSpins) {
    if (::getpriority(PRIO_PROCESS, 0) > 0) GTEST_SKIP() << "the tests run below the normal priority themselves";
    const int threads = std::min(2, zidizaz::ThreadPool::hardwareThreads());
    bool normal = false;
    bool lowered = true;
    std::thread maker([&] {
        normal = zidizaz::ThreadPool(threads).spinsWhileWaiting();
        ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), ::getpriority(PRIO_PROCESS, 0) + 5), 0);
        lowered = zidizaz::ThreadPool(threads).spinsWhileWaiting();
    });
    maker.join();
    EXPECT_TRUE(normal);
    EXPECT_FALSE(lowered);
}
#endif
