// SPDX-License-Identifier: BSD-2-Clause
// Where -o writes: through symbolic links to the file they name, to streams
// directly, and over an existing file without changing who owns it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "test_streams.h"

namespace zidizaz::cli::testing {
namespace {

class OutputTargetTest : public CommandFixture {
protected:
    void SetUp() override {
        const PictureFormat format{16, 16, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
        stream_ = y4mStream(format, "", 2, 3);
        write("in.y4m", stream_);
    }
    // With --threshold 0 the output is the input, byte for byte.
    CommandResult filter(const std::string& arguments) { return run("$ZIDIZAZ -q --threshold 0 in.y4m " + arguments); }
    std::string linkTarget(const std::string& name) const {
        char target[4096];
        const ssize_t length = ::readlink(file(name).c_str(), target, sizeof target);
        return length < 0 ? std::string("(not a link)") : std::string(target, static_cast<std::size_t>(length));
    }

    std::string stream_;
};

// The output used to be renamed over the link itself: the link became a
// regular file and its target was never written. Now the link stays and the
// file it names gets the stream.
TEST_F(OutputTargetTest, SymbolicLinksAreFollowedAndStayLinks) {
    struct Case {
        const char* name;
        std::string setup;      // shell commands making the links
        std::string link;       // named with -o
        std::string linksTo;    // what readlink must still say
        std::string written;    // the file that must hold the stream
    };
    const Case cases[] = {
        {"to an existing file", "echo old > real.y4m; ln -s real.y4m link.y4m", "link.y4m", "real.y4m", "real.y4m"},
        {"dangling", "ln -s made.y4m link.y4m", "link.y4m", "made.y4m", "made.y4m"},
        {"a chain into a directory", "mkdir d; echo old > d/real.y4m; ln -s d/real.y4m step.y4m; ln -s step.y4m link.y4m",
         "link.y4m", "step.y4m", "d/real.y4m"},
        {"absolute", "ln -s \"$PWD/made.y4m\" link.y4m", "link.y4m", file("made.y4m"), "made.y4m"},
    };
    for (const Case& c : cases) {
        ScratchDirectory scratch;
        const CommandResult result =
            runShell(c.setup + " && cp " + shellQuote(file("in.y4m")) + " in.y4m && $ZIDIZAZ -q --threshold 0 in.y4m -o " +
                         c.link + " && ls -A",
                     scratch.path());
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.stderrText;
        EXPECT_FALSE(contains(result.stdoutText, "zidizaz-unfinished")) << c.name << ": " << result.stdoutText;
        char target[4096];
        const ssize_t length = ::readlink(scratch.file(c.link).c_str(), target, sizeof target);
        ASSERT_GT(length, 0) << c.name << ": the link was replaced";
        const std::string expectedTarget = c.linksTo.front() == '/' ? scratch.file("made.y4m") : c.linksTo;
        EXPECT_EQ(std::string(target, static_cast<std::size_t>(length)), expectedTarget) << c.name;
        EXPECT_TRUE(readFile(scratch.file(c.written)) == stream_) << c.name;
    }
}

// /dev/stdout, /proc/self/fd/N and the like name a descriptor of the
// command itself: it is written as it is, never replaced. (Links of our own
// to them, so that a faulty build cannot replace this machine's /dev/stdout.)
TEST_F(OutputTargetTest, DescriptorNamesAreWrittenDirectly) {
    ASSERT_EQ(run("ln -s /proc/self/fd/1 mystdout; ln -s /dev/null null").status, 0);
    const CommandResult redirected = filter("-o mystdout > out.y4m");
    ASSERT_EQ(redirected.status, 0) << redirected.stderrText;
    EXPECT_TRUE(read("out.y4m") == stream_);
    EXPECT_EQ(linkTarget("mystdout"), "/proc/self/fd/1");

    // The descriptor keeps its offset and flags: >> appends.
    write("out.y4m", "kept\n");
    ASSERT_EQ(filter("-o mystdout >> out.y4m").status, 0);
    EXPECT_TRUE(read("out.y4m") == "kept\n" + stream_);

    const CommandResult piped = filter("-o mystdout | cat");
    EXPECT_EQ(piped.status, 0) << piped.stderrText;
    EXPECT_TRUE(piped.stdoutText == stream_);

    EXPECT_EQ(filter("-o null").status, 0);
    EXPECT_EQ(linkTarget("null"), "/dev/null");
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"in.y4m", "mystdout", "null", "out.y4m"}));
}

TEST_F(OutputTargetTest, ImpossibleTargetsAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::string setup;
        std::string command;
        int status;
        std::string message;
    };
    const std::string zidizaz = "$ZIDIZAZ -q in.y4m ";
    const Case cases[] = {
        {"a link to the input", "ln -s in.y4m link.y4m", zidizaz + "-o link.y4m", 1, "output 'link.y4m' is the input file"},
        {"a link to a directory", "mkdir d; ln -s d link.y4m", zidizaz + "-o link.y4m", 1, "output 'link.y4m' is a directory"},
        {"a loop of links", "ln -s a.y4m b.y4m; ln -s b.y4m a.y4m", zidizaz + "-o a.y4m", 1, "Too many levels of symbolic links"},
        {"the input through a descriptor name", "ln -s /proc/self/fd/1 mystdout", zidizaz + "-o mystdout >> in.y4m", 1,
         "output 'mystdout' is the input file"},
        {"a closed descriptor", "ln -s /proc/self/fd/1 mystdout", zidizaz + "-o mystdout >&-", 1, "which is closed"},
        {"a terminal", "ln -s /proc/self/fd/1 mystdout", "script -qec \"" + zidizaz + "-o mystdout\" /dev/null >&2", 2,
         "output 'mystdout' is a terminal"},
    };
    for (const Case& c : cases) {
        ScratchDirectory scratch;
        ASSERT_EQ(runShell("cp " + shellQuote(file("in.y4m")) + " in.y4m && " + c.setup, scratch.path()).status, 0);
        const std::vector<std::string> before = scratch.entries();
        const CommandResult result = runShell(c.command, scratch.path());
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.stderrText;
        EXPECT_TRUE(contains(result.stderrText, c.message)) << c.name << ": " << result.stderrText;
        EXPECT_EQ(scratch.entries(), before) << c.name;
        EXPECT_TRUE(readFile(scratch.file("in.y4m")) == stream_) << c.name;
    }
}

// A replaced file used to become the file of whoever ran the command (a
// nobody:nogroup 0640 file rewritten by root became root:root, and its owner
// could no longer read it).
TEST_F(OutputTargetTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    write("out.y4m", "old");
    ASSERT_EQ(::chown(file("out.y4m").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(file("out.y4m").c_str(), 0640), 0);
    const CommandResult result = filter("-o out.y4m");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    struct stat status {};
    ASSERT_EQ(::stat(file("out.y4m").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_TRUE(read("out.y4m") == stream_);
}

TEST_F(OutputTargetTest, OtherHardLinksKeepTheOldContentsAndAWarningSaysSo) {
    write("out.y4m", "old");
    ASSERT_EQ(::link(file("out.y4m").c_str(), file("other.y4m").c_str()), 0);
    const CommandResult result = filter("-o out.y4m");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_TRUE(contains(result.stderrText, "warning: 'out.y4m' has 1 other name (hard link), which will keep the old "
                                            "contents")) << result.stderrText;
    EXPECT_TRUE(read("out.y4m") == stream_);
    EXPECT_EQ(read("other.y4m"), "old");
}

// As an ordinary user: a replacement the system would refuse at the end
// (rename in a sticky directory, EPERM) used to fail only after the whole
// stream had been filtered; a file the user may not write was replaced.
// Both are now refused before the first frame.
TEST_F(OutputTargetTest, ReplacementsTheUserMayNotMakeAreRefusedAtOnce) {
    if (::geteuid() != 0 || !fileExists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv to act as nobody";
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(run("mkdir sticky open && chmod 1777 sticky && chmod 0777 open && "
                  "echo old > sticky/out.y4m && chmod 666 sticky/out.y4m && echo old > open/out.y4m")
                  .status,
              0);
    const std::pair<const char*, const char*> cases[] = {
        {"sticky/out.y4m", "cannot replace output 'sticky/out.y4m': it belongs to another user and 'sticky/' is a "
                           "sticky directory"},
        {"open/out.y4m", "cannot write output 'open/out.y4m': Permission denied"},
    };
    for (const auto& [output, message] : cases) {
        const CommandResult result = run(
            std::string("setpriv --reuid=65534 --regid=65534 --clear-groups $ZIDIZAZ -q in.y4m -o ") + output);
        EXPECT_EQ(result.status, 1) << output;
        EXPECT_TRUE(contains(result.stderrText, message)) << result.stderrText;
        EXPECT_EQ(read(output), "old\n");
    }
    EXPECT_EQ(run("ls -A sticky open").stdoutText, "open:\nout.y4m\n\nsticky:\nout.y4m\n");
}

}  // namespace
}  // namespace zidizaz::cli::testing
