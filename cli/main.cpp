// SPDX-License-Identifier: BSD-2-Clause
// zidizaz: the command-line deblocking filter for video files, YUV4MPEG2 and raw YcPixel streams.

#include <signal.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/base/cli_error.h"
#include "cli/completion_words.h"
#include "cli/process/diagnostics.h"
#include "cli/filter_command.h"
#include "cli/help_text.h"
#include "cli/join_command.h"
#include "cli/run/media_functions.h"
#ifdef ZIDIZAZ_HAVE_LIBAV
#include "cli/media_module_loader.h"
#endif
#include "cli/options.h"
#include "cli/ranges_command.h"
#include "cli/snapshot_command.h"
#include "cli/process/standard_descriptors.h"
#include "cli/process/termination_signals.h"
#include "cli/tune_command.h"

namespace {

int run(const std::vector<std::string>& arguments) {
    using namespace zidizaz::cli;
    if (!arguments.empty() && arguments[0] == kCompletionRequest) {
        writeToStdout(completionWords(std::vector<std::string>(arguments.begin() + 1, arguments.end())));
        return 0;
    }
    const CommandLine commandLine = parseCommandLine(arguments, std::getenv(kIsaVariable));
    switch (commandLine.command) {
        case Command::kHelp:
            writeToStdout(helpText());
            return 0;
        case Command::kVersion:
            writeToStdout(versionText(commandLine.isa));
            return 0;
        case Command::kSnapshot:
            return runSnapshotCommand(commandLine);
        case Command::kTune:
            return runTuneCommand(commandLine);
        case Command::kRanges:
            return runRangesCommand(commandLine);
        case Command::kJoin:
            return runJoinCommand(commandLine);
        case Command::kFilter:
            break;
    }
    return runFilterCommand(commandLine);
}

// Runs the command and reports what ended it; returns the exit status.
int runAndReport(int argc, char** argv) {
    using namespace zidizaz::cli;
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        writeToStderr(std::string("zidizaz: ") + error.what() + "\nTry 'zidizaz --help' for more information.\n");
        return error.exitStatus();
    } catch (const CliError& error) {
        writeToStderr(std::string("zidizaz: ") + error.what() + "\n");
        return error.exitStatus();
    } catch (const BrokenPipe& error) {
        // The reader of the output went away: the run ends quietly by SIGPIPE,
        // as the other tools of a pipe do, unless the caller ignores SIGPIPE
        // and so wants to hear of it as an error.
        if (!brokenPipeIgnoredAtStart()) endBySignal(SIGPIPE);
        writeToStderr("zidizaz: cannot write " + error.streamName() + ": Broken pipe\n");
        return kExitFailure;
    } catch (const zidizaz::Error& error) {
        // The library could not be set up (memory, threads).
        writeToStderr(std::string("zidizaz: ") + error.what() + "\n");
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        writeToStderr("zidizaz: out of memory\n");
        return kExitFailure;
    } catch (const std::exception& error) {
        writeToStderr(std::string("zidizaz: internal error: ") + error.what() + "\n");
        return kExitFailure;
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zidizaz::cli;
    secureStandardDescriptors();
    installTerminationHandlers();
#ifdef ZIDIZAZ_HAVE_LIBAV
    // Loaded when a run first needs it, not at the start.
    provideMediaFunctions(loadMediaModule);
#endif
    const int status = runAndReport(argc, argv);
    // The output was complete when the signal came: the run finished as it
    // would have, and its status is its own, except that a Ctrl-C still ends
    // the command by SIGINT, so that a calling shell stops too.
    const int late = signalAfterOutputWhole();
    if (late != 0) {
        writeToStderr("zidizaz: " + signalName(late) + " came after the output was written whole; it is kept\n");
    }
    if (status == kExitInterrupted || late == SIGINT) endBySignal(SIGINT);
    return status;
}
