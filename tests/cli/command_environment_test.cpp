// SPDX-License-Identifier: BSD-2-Clause
// The command in a hostile environment: process limits, signals, odd
// descriptors and outputs. Each case runs the built binary in a scratch
// directory and checks what it says, its exit status and what it leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "test_streams.h"
#include "tests/sanitizer_build.h"

namespace zidizaz::cli::testing {
namespace {

using CommandEnvironmentTest = CommandFixture;

// Under `ulimit -v` a thread stack of 8 MB no longer fits long before 1024
// threads have started. A refused thread used to hang the run for ever (the
// pool waited on workers that had started, the writer on frames that never
// came); now the run ends with the count that fits.
TEST_F(CommandEnvironmentTest, RefusedThreadsEndTheRunWithACountThatFits) {
    if (zidizaz::testing::kSanitizerBuild) GTEST_SKIP() << "an address space limit does not work under the sanitizers";
    const PictureFormat format{16, 16, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", y4mStream(format, "", 3, 1));
    for (const char* command : {"in.y4m -o out.y4m", "snapshot in.y4m --frame 1 -o out.png"}) {
        const CommandResult refused =
            run(std::string("ulimit -s 8192; ulimit -v 2000000; timeout 60 $ZIDIZAZ ") + command +
                " --threads 1024 2>&1; echo \"status $?\"");
        EXPECT_TRUE(contains(refused.stdoutText, "zidizaz: cannot start 1024 threads: Resource temporarily "
                                                  "unavailable; try --threads "))
            << command << ": " << refused.stdoutText;
        EXPECT_TRUE(contains(refused.stdoutText, "status 1\n")) << command << ": " << refused.stdoutText;
        EXPECT_EQ(dir_.entries(), std::vector<std::string>{"in.y4m"}) << command;

        // The count it suggests does run.
        const std::size_t at = refused.stdoutText.find("try --threads ");
        ASSERT_NE(at, std::string::npos);
        const int fits = std::stoi(refused.stdoutText.substr(at + 14));
        const CommandResult suggested = run("ulimit -s 8192; ulimit -v 2000000; timeout 60 $ZIDIZAZ " + std::string(command) +
                                            " -q --threads " + std::to_string(fits));
        EXPECT_EQ(suggested.status, 0) << command << ": " << suggested.stderrText;
        std::remove(file("out.y4m").c_str());
        std::remove(file("out.png").c_str());
    }
}

// A closed standard descriptor used to be taken by the first file opened:
// the input passed for standard output ("standard output is the input
// file"), and with 2 closed, messages could land in the output file.
TEST_F(CommandEnvironmentTest, ClosedStandardDescriptorsAreNamedAndNeverReused) {
    const PictureFormat format{16, 16, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    const std::string stream = y4mStream(format, "", 2, 4);
    write("in.y4m", stream);
    const std::pair<const char*, const char*> refused[] = {
        {"$ZIDIZAZ in.y4m >&-", "zidizaz: standard output is closed"},
        {"$ZIDIZAZ - -o out.y4m <&-", "zidizaz: standard input is closed"},
        {"$ZIDIZAZ < in.y4m >&-", "zidizaz: standard output is closed"},
        {"$ZIDIZAZ --help >&-", "zidizaz: standard output is closed"},
    };
    for (const auto& [command, message] : refused) {
        const CommandResult result = run(command);
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_TRUE(contains(result.stderrText, message)) << command << ": " << result.stderrText;
        EXPECT_EQ(dir_.entries(), std::vector<std::string>{"in.y4m"}) << command;
    }
    // With 0 and 2 closed, the output file would have been descriptor 2,
    // and the summary line would have been written into it.
    for (const char* command : {"$ZIDIZAZ --threshold 0 in.y4m -o out.y4m <&- 2>&-",
                                "$ZIDIZAZ --threshold 0 in.y4m -o out.y4m 2>&-"}) {
        const CommandResult result = run(command);
        EXPECT_EQ(result.status, 0) << command;
        EXPECT_TRUE(read("out.y4m") == stream) << command;
    }
}

// The run is stopped by a signal while it waits for more input (a pipe kept
// open after two frames): `SIGNAL` is sent once the temporary output exists,
// which the run says (kUnfinishedSeen) so that a check that nothing is left
// behind is known to have had something to remove.
const std::string kUnfinishedSeen = "the unfinished output was there\n";
std::string signalledRun(const std::string& signal, const std::string& before = "") {
    return "set -m; " + before + "mkfifo feed; $ZIDIZAZ -q -o out.y4m < feed & pid=$!; exec 3> feed; cat in.y4m >&3; " +
           "for i in $(seq 200); do ls -A | grep -q zidizaz-unfinished && break; sleep 0.05; done; "
           "ls -A | grep -q zidizaz-unfinished && echo 'the unfinished output was there'; "
           "kill -s " + signal + " $pid; exec 3>&-; wait $pid; echo \"status $?\"; rm feed";
}

// Every signal that ends the process removes the unfinished output first and
// still ends the process by that signal; SIGQUIT, SIGUSR1, SIGALRM and the
// others used to leave the temporary file behind.
TEST_F(CommandEnvironmentTest, TerminatingSignalsLeaveNoTemporaryFile) {
    const PictureFormat format{16, 16, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", y4mStream(format, "", 2, 2));
    const std::pair<const char*, int> signals[] = {{"HUP", 1},   {"QUIT", 3},  {"USR1", 10}, {"USR2", 12},
                                                   {"ALRM", 14}, {"TERM", 15}, {"XCPU", 24}, {"VTALRM", 26},
                                                   {"PROF", 27}, {"RTMIN+3", 0}};
    for (const auto& [signal, number] : signals) {
        write("out.y4m", "precious");
        const CommandResult result = run(signalledRun(signal));
        EXPECT_EQ(result.stdoutText.rfind(kUnfinishedSeen, 0), 0u) << signal << ": " << result.stdoutText;
        if (number != 0) {
            EXPECT_EQ(result.stdoutText, kUnfinishedSeen + ("status " + std::to_string(128 + number) + "\n")) << signal;
        }
        EXPECT_FALSE(contains(result.stdoutText, "status 0")) << signal;
        EXPECT_EQ(read("out.y4m"), "precious") << signal;
        EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"in.y4m", "out.y4m"})) << signal;
    }
}

// A signal that came after the output was renamed into place used to end the
// run by that signal (status 129 for SIGHUP), as if it had failed, with the
// file whole. The run now finishes, says that the signal came after the
// output was written whole, and ends with its own status; a second signal
// still ends it at once, and a Ctrl-C still ends it by SIGINT. Standard error is a pipe kept full until the
// signals are sent, so that the run is held in writing its summary, after
// the output is complete.
TEST_F(CommandEnvironmentTest, ASignalAfterTheOutputIsWholeLeavesTheRunItsOwnStatus) {
    const PictureFormat format{64, 48, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    const std::string stream = y4mStream(format, "", 3, 5);
    write("in.y4m", stream);
    struct Case {
        const char* output;
        const char* signals;  // sent in turn, a fifth of a second apart
        const char* status;
        bool summary;         // the run's own summary is written
    };
    const Case cases[] = {
        {"-o out.y4m", "HUP", "status 0\n", true},
        {"> out.y4m", "HUP", "status 0\n", true},
        {"-o out.y4m", "TERM", "status 0\n", true},
        // A Ctrl-C still ends the command by SIGINT, so that a calling shell stops too.
        {"-o out.y4m", "INT", "status 130\n", true},
        {"-o out.y4m", "HUP HUP", "status 129\n", false},
    };
    for (const Case& c : cases) {
        std::remove(file("out.y4m").c_str());
        const CommandResult result = run(
            "set -m; mkfifo errors; exec 4<>errors 5<errors; dd if=/dev/zero of=errors bs=4096 count=64 oflag=nonblock 2>/dev/null; "
            "$ZIDIZAZ --threshold 0 in.y4m " + std::string(c.output) + " 2>errors 4>&- 5<&- & pid=$!; "
            "for i in $(seq 400); do [ \"$(wc -c < out.y4m 2>/dev/null)\" = " + std::to_string(stream.size()) +
            " ] && ! ls -A | grep -q zidizaz-unfinished && break; sleep 0.05; done; sleep 0.2; "
            "for signal in " + c.signals + "; do kill -s $signal $pid; sleep 0.2; done; "
            "timeout 30 cat <&5 > said 4>&- 5<&- & reader=$!; wait $pid; echo \"status $?\"; exec 4>&- 5<&-; wait $reader; "
            "tr -d '\\0' < said >&2; rm errors said");
        const std::string name = std::string(c.output) + ", " + c.signals;
        EXPECT_EQ(result.stdoutText, c.status) << name << ": " << result.stderrText;
        EXPECT_TRUE(read("out.y4m") == stream) << name;
        EXPECT_EQ(contains(result.stderrText, "zidizaz: 3 frames in "), c.summary) << name << ": " << result.stderrText;
        if (c.summary) {
            EXPECT_TRUE(contains(result.stderrText, std::string("zidizaz: SIG") + c.signals +
                                                        " came after the output was written whole; it is kept\n"))
                << name << ": " << result.stderrText;
        }
        EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"in.y4m", "out.y4m"})) << name;
    }
}

// The memory for frames used to be taken as soon as the stream header was
// read, for every lane, whatever came after: an 8192x8192 header with no
// frame asked for 0.8 GB of work frames. It is now taken when a lane gets its
// first frame, so under a 600 MB address space the header alone runs, on any
// number of threads.
TEST_F(CommandEnvironmentTest, AStreamHeaderAloneTakesNoFrameMemory) {
    if (zidizaz::testing::kSanitizerBuild) GTEST_SKIP() << "an address space limit does not work under the sanitizers";
    write("in.y4m", "YUV4MPEG2 W8192 H8192 C420jpeg\n");
    for (const char* threads : {"1", "8"}) {
        const CommandResult result =
            run(std::string("ulimit -s 8192; ulimit -v 600000; $ZIDIZAZ -q --threads ") + threads + " in.y4m -o out.y4m");
        EXPECT_EQ(result.status, 0) << threads << ": " << result.stderrText;
        EXPECT_EQ(read("out.y4m"), "YUV4MPEG2 W8192 H8192 C420jpeg\n") << threads;
    }
}

// Ctrl-C used to throw everything away. Now the first SIGINT stops the
// reading, the frames read are finished, the output keeps them and says so,
// and the command then ends by SIGINT (status 130) so that a calling shell
// stops too. Frames of 320x240 are written one write each, so once the
// output has grown by three frames the run is waiting for the fourth.
TEST_F(CommandEnvironmentTest, CtrlCKeepsTheFramesDone) {
    const PictureFormat format{320, 240, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    const std::string stream = y4mStream(format, "", 3, 6);
    write("in.y4m", stream);
    const std::string threeFrames = std::to_string(stream.size());
    // The output, and the file that grows while it is written.
    const std::pair<const char*, const char*> outputs[] = {{"-o out.y4m", "*.zidizaz-unfinished-*"},
                                                           {"> out.y4m", "out.y4m"}};
    for (const auto& [output, growing] : outputs) {
        write("out.y4m", "precious");
        const CommandResult result = run(
            std::string("set -m; mkfifo feed; $ZIDIZAZ -q --threshold 0 ") + output + " < feed & pid=$!; " +
            "exec 3> feed; cat in.y4m >&3; "
            "for i in $(seq 200); do [ \"$(cat " + growing + " 2>/dev/null | wc -c)\" = " + threeFrames + " ] && break; sleep 0.05; done; kill -INT $pid; wait $pid; echo \"status $?\"; "
            "exec 3>&-; rm feed");
        EXPECT_EQ(result.stdoutText, "status 130\n") << output << ": " << result.stderrText;
        EXPECT_TRUE(contains(result.stderrText, "zidizaz: interrupted after frame 2: the output holds frames 0–2"))
            << output << ": " << result.stderrText;
        EXPECT_TRUE(read("out.y4m") == stream) << output;
        EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"in.y4m", "out.y4m"})) << output;
    }

    // Before the first frame there is nothing to keep: the existing output stays.
    write("out.y4m", "precious");
    write("header.y4m", "YUV4MPEG2 W320 H240\n");
    const CommandResult early = run(signalledRun("INT", "cp header.y4m in.y4m; "));
    EXPECT_EQ(early.stdoutText, kUnfinishedSeen + "status 130\n") << early.stderrText;
    EXPECT_EQ(read("out.y4m"), "precious");
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"header.y4m", "in.y4m", "out.y4m"}));
}

// Under nohup or `trap '' SIG` the parent asked for the signal to be
// ignored; the command used to install its handler anyway and die of it.
TEST_F(CommandEnvironmentTest, SignalsIgnoredAtStartStayIgnored) {
    const PictureFormat format{16, 16, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", y4mStream(format, "", 2, 2));
    for (const char* signal : {"INT", "HUP", "QUIT", "TERM", "USR1"}) {
        const CommandResult result = run(signalledRun(signal, std::string("trap '' ") + signal + "; "));
        EXPECT_EQ(result.stdoutText, kUnfinishedSeen + "status 0\n") << signal << ": " << result.stderrText;
        EXPECT_EQ(read("out.y4m").size(), read("in.y4m").size()) << signal;
        EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"in.y4m", "out.y4m"})) << signal;
        std::remove(file("out.y4m").c_str());
    }
}

// A file-size limit (ulimit -f) used to kill the run by SIGXFSZ, without a
// word and with the temporary file left behind; now the write fails and
// says why, and nothing is left.
TEST_F(CommandEnvironmentTest, AFileSizeLimitIsAWriteErrorThatLeavesNothingBehind) {
    const PictureFormat format{64, 48, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", y4mStream(format, "", 10, 2));
    write("out.y4m", "precious");
    const CommandResult toFile = run("ulimit -f 8; $ZIDIZAZ -q in.y4m -o out.y4m");
    EXPECT_EQ(toFile.status, 1);
    EXPECT_TRUE(contains(toFile.stderrText, "zidizaz: cannot write 'out.y4m' at byte offset ")) << toFile.stderrText;
    EXPECT_TRUE(contains(toFile.stderrText, ": File too large")) << toFile.stderrText;
    EXPECT_EQ(read("out.y4m"), "precious");
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"in.y4m", "out.y4m"}));

    const CommandResult toStdout = run("ulimit -f 8; $ZIDIZAZ -q in.y4m > big.y4m");
    EXPECT_EQ(toStdout.status, 1);
    EXPECT_TRUE(contains(toStdout.stderrText, "zidizaz: cannot write standard output at byte offset "))
        << toStdout.stderrText;
}

// A caller that ignores SIGPIPE wants a closed pipe reported, not a death by it.
TEST_F(CommandEnvironmentTest, AClosedPipeIsAnErrorWhenSigpipeIsIgnored) {
    const PictureFormat format{320, 240, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", y4mStream(format, "", 6, 2));
    const CommandResult result =
        run("trap '' PIPE; $ZIDIZAZ -q in.y4m | head -c 1000 > /dev/null; echo \"status ${PIPESTATUS[0]}\"");
    EXPECT_EQ(result.stdoutText, "status 1\n");
    EXPECT_TRUE(contains(result.stderrText, "zidizaz: cannot write standard output: Broken pipe")) << result.stderrText;
}

}  // namespace
}  // namespace zidizaz::cli::testing
