// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A suite whose films are made once, by the shell script `Suite::kMakeFilms`,
// in a folder of their own that $F names in every command its tests run;
// where the script fails, every test of the suite fails with its words.

#include <memory>
#include <string>

#include "command_fixture.h"
#include "tests/support/suite_setup.h"

namespace zidizaz::cli::testing {

template <typename Suite>
class MadeFilmsFixture : public CommandFixture {
protected:
    static void SetUpTestSuite() {
        const test::SuiteSetup::Recording recording(setup_);
        films_ = std::make_unique<ScratchDirectory>();
        const CommandResult made = runShell(Suite::kMakeFilms, films_->path());
        ASSERT_EQ(made.status, 0) << "(ffmpeg: scripts/install-cli-deps.sh) " << made.stderrText;
    }
    static void TearDownTestSuite() { films_.reset(); }
    void SetUp() override { setup_.failIfBroken(); }

    // `command` run with $F naming the folder of the films.
    CommandResult run(const std::string& command) {
        return CommandFixture::run("F=" + shellQuote(films_->path()) + "; " + command);
    }

    static inline std::unique_ptr<ScratchDirectory> films_;
    static inline test::SuiteSetup setup_;
};

// A shell command printing the MD5 of each frame of `film` decoded, one a line.
inline std::string frameHashes(const std::string& film) {
    return "ffmpeg -v error -i " + film + " -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f6";
}

}  // namespace zidizaz::cli::testing
