// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What the command does when a signal would end it.
//
// Every signal whose default action ends the process and that can be caught
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM, the real-time signals
// ...) first removes the unfinished output file, then ends the process with
// that same signal, so that the parent sees the usual status. The faults a
// broken process raises itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL) keep their
// default action: such a process is in no state to clean up, and for them, as
// for SIGKILL and power loss, the unfinished file is left under a name that
// says what it is (output_file.h).
//
// A signal ignored when the command starts (nohup, `trap '' INT`) stays
// ignored, as the parent asked. SIGPIPE and SIGXFSZ are ignored: a closed
// pipe and a file-size limit then show up as failed writes (EPIPE, EFBIG),
// which the command reports.
//
// While the filter command runs its frames, the first SIGINT (Ctrl-C) asks
// for a tidy stop instead: the frames in flight are finished, the output is
// completed with the frames done, and the command then ends by SIGINT. A
// second SIGINT ends the run at once, as any other signal does.
//
// Once the output is complete (renamed into place, or its stream closed), a
// signal no longer says anything about it: the first one that comes then is
// noted and the run finishes as it would have (its summary, its warnings,
// its exit status), then says that the signal came after the output was
// written whole. A second one ends the process at once, so that a run stuck
// in writing its last words can still be stopped.

#include <signal.h>

#include <string>

namespace zidizaz::cli {

// Installs the handlers; call once at start, before any thread exists.
void installTerminationHandlers();

// Whether SIGPIPE was ignored when the command started: a closed pipe is then
// an error to report, not a reason to die by SIGPIPE.
bool brokenPipeIgnoredAtStart();

// The file a terminating signal removes, until clearTemporaryFile().
void setTemporaryFile(const std::string& path);
void clearTemporaryFile();

// The output is complete: from now on a terminating signal is noted, not
// obeyed (once).
void markOutputWhole();
// The signal noted since markOutputWhole(), 0 for none.
int signalAfterOutputWhole();
// "SIGHUP", "signal 40": how messages name a signal.
std::string signalName(int signalNumber);

// Holds back the terminating signals in the calling thread for its lifetime;
// one that comes meanwhile is delivered when it ends. Creating the unfinished
// file and naming it to the handler happen under one, so that no signal can
// fall between the two and leave the file behind. The command creates its
// output before it starts any thread, so this thread is the only one a
// signal could go to.
class TerminationSignalsHeld {
public:
    TerminationSignalsHeld();
    ~TerminationSignalsHeld();
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// Between construction and destruction, the first SIGINT requests a stop:
// requested() becomes true and wakeFd() becomes readable (for poll), so that
// a thread blocked in a read can notice. Only one at a time.
class InterruptStop {
public:
    InterruptStop();
    ~InterruptStop();
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;

    // -1 when SIGINT was ignored at start: no stop can come.
    int wakeFd() const { return wakeFd_; }
    bool requested() const;

private:
    int wakeFd_ = -1;
};

// Ends the process by `signalNumber` with its default action, after a run
// that handled it (a tidy stop on SIGINT), so that a calling shell sees that
// the user interrupted it and stops too.
[[noreturn]] void endBySignal(int signalNumber);

}  // namespace zidizaz::cli
