// The command in a hostile environment: process limits, signals, odd
// descriptors and outputs. Each case runs the built binary in a scratch
// directory and checks what it says, its exit status and what it leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_runner.h"
#include "test_streams.h"
#include "tests/sanitizer_build.h"

namespace zidizaz::cli::testing {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CommandEnvironmentTest : public ::testing::Test {
protected:
    CommandResult run(const std::string& command) { return runShell(command, dir_.path()); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void write(const std::string& name, const std::string& bytes) const { writeFile(file(name), bytes); }
    std::string read(const std::string& name) const { return readFile(file(name)); }

    ScratchDirectory dir_;
};

// Under `ulimit -v` a thread stack of 8 MB no longer fits long before 1024
// threads have started. A refused thread used to hang the run for ever (the
// pool waited on workers that had started, the writer on frames that never
// came); now the run ends with the count that fits.
TEST_F(CommandEnvironmentTest, RefusedThreadsEndTheRunWithACountThatFits) {
    if (zidizaz::testing::kSanitizerBuild) GTEST_SKIP() << "an address space limit does not work under the sanitizers";
    const PictureFormat format{16, 16, ChromaLayout::k420, 8, ColourRange::kLimited};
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

}  // namespace
}  // namespace zidizaz::cli::testing
