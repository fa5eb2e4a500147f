// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Waiting for another thread of the pool, briefly. The waits between the
// threads that filter a frame are mostly short: a band the thread beside
// is just finishing, the next frames a caller hands over straight after the
// last ones. A thread that goes to sleep for them (a futex) takes far longer
// to come back than they last: on a virtual machine, whose idle processors
// halt until the host schedules them again, a wake-up often takes a tenth of
// a millisecond, which on 15 threads was a quarter of a 1080p frame's
// thread time. So a waiting thread first checks again and again, for a time
// about as long as the work it waits for, and only then sleeps.

#include <chrono>
#include <cstdint>
#include <thread>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zidizaz {

// How long a thread spins before it sleeps: for a band, a few bands' work
// at 1080p on a busy core (about 0.1 ms each); for the next call, as long as
// the last threads of a call may still be at work on the last bands (0.4 ms
// at 1080p on 15 threads, twice that at 4K) and a little more. A preempted
// thread, or a caller with no frame ready, is waited for asleep.
inline constexpr std::chrono::microseconds kSpinBeforeSleeping{200};
inline constexpr std::chrono::microseconds kSpinForTheNextCall{1000};

// Tells the core that this is a spin loop: on x86 it lets the other
// hardware thread of the core run and leaves the loop without a penalty.
inline void relaxWhileSpinning() {
#if defined(__i386__) || defined(__x86_64__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// After this long a spinning thread offers its processor to any other
// thread waiting for one there (the command's reader and writer, another
// program) between its checks: a wait that lasts that long is mostly for
// work that such a thread has to do first.
inline constexpr std::chrono::microseconds kSpinBeforeYielding{20};

// Calls ready() until it is true (then returns true) or `budget` has passed
// (then false). The clock is read only every few rounds.
template <typename Ready>
bool spinUntil(Ready&& ready, std::chrono::nanoseconds budget = kSpinBeforeSleeping) {
    constexpr int kRoundsBetweenClockReads = 32;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + budget;
    const auto yieldFrom = start + kSpinBeforeYielding;
    for (;;) {
        for (int round = 0; round < kRoundsBetweenClockReads; ++round) {
            if (ready()) return true;
            relaxWhileSpinning();
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return ready();
        if (now >= yieldFrom) std::this_thread::yield();
    }
}

}  // namespace zidizaz
