#include "engine/thread_pool.h"

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zidizaz
