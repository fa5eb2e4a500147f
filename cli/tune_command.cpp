// SPDX-License-Identifier: BSD-2-Clause
#include "cli/tune_command.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include "cli/base/cli_error.h"
#include "cli/process/diagnostics.h"
#include "cli/io/byte_stream.h"
#include "cli/source_choice.h"
#include "cli/run/media_functions.h"
#include "cli/io/input_file.h"
#include "cli/y4m/y4m_clip.h"
#include "cli/run/thread_tally.h"
#include "tune/frame_renderer.h"
#include "tune/tune_server.h"

extern char** environ;

namespace zidizaz::cli {
namespace {

// Hands `url` to the desktop's opener, with no shell between: the address
// is one argument whatever it holds. Its output would only clutter ours.
void openInBrowser(const std::string& url) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string argument = url;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int failed = posix_spawnp(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return;
    std::thread([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    }).detach();
}

// The signals that end the server, blocked in every thread (so set before any
// is started) and taken by one that waits for them.
sigset_t stoppingSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

bool isRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

std::string clipSummary(const tune::ClipDescription& clip) {
    return std::to_string(clip.width) + "x" + std::to_string(clip.height) + ", " + std::to_string(clip.frames) +
           (clip.frames == 1 ? " frame" : " frames");
}

}  // namespace

int runTuneCommand(const CommandLine& commandLine) {
    const sigset_t signals = stoppingSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // A YUV4MPEG2 file keeps its own reader; any other goes through FFmpeg's
    // libraries, which seek to a frame from the keyframe before it.
    std::unique_ptr<InputFile> file;
    std::unique_ptr<tune::ClipSource> clipSource;
    {
        InputFile probe(commandLine.input);
        if (!isRegularFile(probe.fd())) {
            throw UsageError("tune needs a file: " + probe.name() +
                             " is no regular file, and its frames could not be read in any order");
        }
        InputStream start(probe.fd(), probe.name());
        const InputKind kind = inputKind(start.peek(kY4mSignatureBytes), false);
        refuseVideoStreamFor(kind, commandLine.videoStream);
        if (kind == InputKind::kVideoFile) {
            file = std::make_unique<InputFile>(commandLine.input);
            clipSource = openMediaClip(*file, commandLine.input, commandLine.videoStream, true, {});
        }
    }
    if (!clipSource) clipSource = std::make_unique<Y4mClip>(commandLine.input);
    tune::ClipSource& clip = *clipSource;
    const tune::ClipDescription& description = clip.description();
    if (commandLine.snapshotFrame >= description.frames) {
        throw CliError("--frame " + std::to_string(commandLine.snapshotFrame) + ": '" + commandLine.input +
                       "' has only " + std::to_string(description.frames) + " frames (counted from 0)");
    }
    // Every thread starts here, before the address is printed; none is
    // started for a request. The tuner filters on --threads threads and
    // draws its views on as many (the answering thread and threads - 1
    // helpers), answers on tune::kAnsweringThreads more, and has the main
    // thread and the one that waits for Ctrl-C: 2 x threads + the answering
    // ones in all. A refused thread ends the command with a count that fits.
    const int threads = commandLine.threadCount();
    ThreadTally threadTally(threads, tune::kAnsweringThreads, 2);
    const tune::ThreadStarter startThread = [&threadTally](std::function<void()> body) {
        return threadTally.start(std::move(body));
    };
    std::unique_ptr<tune::FrameRenderer> renderer;
    try {
        renderer = threadTally.startInLibrary(threads, [&] {
            return std::make_unique<tune::FrameRenderer>(clip, threads, commandLine.isa, startThread);
        });
    } catch (const Error& error) {
        throw CliError(std::string("cannot start the filter: ") + error.what());
    }
    const tune::StartingPoint start{commandLine.snapshotFrame, commandLine.settings};
    tune::TuneServer server(*renderer, start, tune::randomToken(), startThread);
    try {
        server.bind(commandLine.port);
    } catch (const std::runtime_error& error) {
        throw CliError(error.what());
    }

    // A Ctrl-C that came while starting waits for this thread, and then
    // stops the server before it takes a connection.
    std::thread stopper = threadTally.start([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        server.stop();
    });
    writeToStdout("zidizaz tune: " + commandLine.input + " (" + clipSummary(description) +
                  ")\nOpen this address in a browser on this machine; Ctrl-C stops the server:\n  " + server.url() +
                  "\n");
    if (commandLine.openBrowser) openInBrowser(server.url());
    server.serve();
    // Served to the end without a signal (the server failed): wake the stopper.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}

}  // namespace zidizaz::cli
