// SPDX-License-Identifier: BSD-2-Clause
#include "cli/process/termination_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zidizaz::cli {
namespace {

// The handler may only make async-signal-safe calls and read lock-free
// atomics: the path lives in plain static storage, published by `havePath`.
char temporaryPath[PATH_MAX] = {};
std::atomic<bool> havePath{false};
// The stop pipe lives as long as the process: a handler that has just read
// the descriptor can never write into a descriptor closed and reused since.
int stopPipe[2] = {-1, -1};
std::atomic<bool> stopEnabled{false};
std::atomic<bool> stopRequested{false};
std::atomic<bool> outputWhole{false};
std::atomic<int> lateSignal{0};
bool pipeIgnoredAtStart = false;
bool interruptHandled = false;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// The asynchronous signals whose default action ends the process. The
// faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) are left alone:
// the sanitizers and debuggers report through them.
std::vector<int> terminatingSignals() {
    std::vector<int> signals = {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU};
#ifdef SIGPOLL
    signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
    return signals;
}

void removeTemporary() {
    if (havePath.load(std::memory_order_acquire)) ::unlink(temporaryPath);
}

extern "C" void onTerminatingSignal(int signalNumber) {
    const int savedErrno = errno;
    if (outputWhole.load()) {
        // Nothing is left to spoil: the run finishes and says that this came.
        if (lateSignal.exchange(signalNumber) == 0) {
            errno = savedErrno;
            return;
        }
    } else if (signalNumber == SIGINT && stopEnabled.load() && !stopRequested.exchange(true)) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(stopPipe[1], &byte, 1);
        errno = savedErrno;
        return;
    }
    removeTemporary();
    // Every terminating signal is blocked while this runs (sa_mask): this one
    // is delivered again, now with its default action, as the handler returns.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    ::raise(signalNumber);
    errno = savedErrno;
}

}  // namespace

void installTerminationHandlers() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    pipeIgnoredAtStart = previous.sa_handler == SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);

    const std::vector<int> signals = terminatingSignals();
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : signals) sigaddset(&action.sa_mask, signal);
    // No SA_RESTART: a read or write blocked when a signal comes returns EINTR
    // in that thread and is retried by its loop.
    for (int signal : signals) {
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
        if (signal == SIGINT) interruptHandled = true;
    }
    // Without the pipe, Ctrl-C simply ends the run at once.
    if (interruptHandled && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) interruptHandled = false;
}

bool brokenPipeIgnoredAtStart() { return pipeIgnoredAtStart; }

void setTemporaryFile(const std::string& path) {
    havePath.store(false, std::memory_order_release);
    if (path.size() >= sizeof temporaryPath) return;
    std::memcpy(temporaryPath, path.c_str(), path.size() + 1);
    havePath.store(true, std::memory_order_release);
}

void clearTemporaryFile() { havePath.store(false, std::memory_order_release); }

void markOutputWhole() { outputWhole.store(true); }

int signalAfterOutputWhole() { return lateSignal.load(); }

std::string signalName(int signalNumber) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (const char* name = ::sigabbrev_np(signalNumber)) return std::string("SIG") + name;
#endif
    return "signal " + std::to_string(signalNumber);
}

TerminationSignalsHeld::TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : terminatingSignals()) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

TerminationSignalsHeld::~TerminationSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

InterruptStop::InterruptStop() {
    if (!interruptHandled) return;
    char drained[64];
    while (::read(stopPipe[0], drained, sizeof drained) > 0) {
    }
    stopRequested.store(false);
    stopEnabled.store(true);
    wakeFd_ = stopPipe[0];
}

InterruptStop::~InterruptStop() { stopEnabled.store(false); }

bool InterruptStop::requested() const { return wakeFd_ >= 0 && stopRequested.load(); }

void endBySignal(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    std::_Exit(128 + signalNumber);  // not reached, unless the signal is blocked for good
}

}  // namespace zidizaz::cli
