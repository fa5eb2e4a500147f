#pragma once
// SPDX-License-Identifier: BSD-2-Clause
// What went wrong while a suite's shared files were made, failing each of
// the suite's tests. A failed check in SetUpTestSuite() skips every test of
// the suite, and ctest counts "[  SKIPPED ]" as a pass: a fixture whose
// films ffmpeg could not make would pass unnoticed. So the checks of
// SetUpTestSuite() are kept while it runs, and SetUp() fails each test on
// them, with their own words and where they were made.
//
//     static void SetUpTestSuite() {
//         const SuiteSetup::Recording recording(setup_);
//         ... ASSERT_EQ(made.status, 0) << made.stderrText; ...
//     }
//     void SetUp() override { setup_.failIfBroken(); }
//     static SuiteSetup setup_;

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace zidizaz::test {

class SuiteSetup {
public:
    // While it lives, the failed checks of this thread are kept in `setup`
    // (those of an earlier run of the same setup forgotten) instead of
    // being reported.
    class Recording {
    public:
        explicit Recording(SuiteSetup& setup) : setup_(setup) { setup_ = SuiteSetup{}; }
        ~Recording() {
            for (int i = 0; i < results_.size(); ++i) {
                const ::testing::TestPartResult& result = results_.GetTestPartResult(i);
                if (result.failed()) setup_.keep(result);
            }
        }
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;

    private:
        SuiteSetup& setup_;
        ::testing::TestPartResultArray results_;
        // Declared after the results it fills: gone, and the reporting
        // restored, before they are.
        ::testing::ScopedFakeTestPartResultReporter reporter_{
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results_};
    };

    // A fatal failure of the running test (so its body does not run) at
    // the first failed check, with the words of every one.
    void failIfBroken() const {
        if (failures_.empty()) return;
        GTEST_FAIL_AT(file_.c_str(), line_) << "the suite's shared files were not made:\n" << failures_;
    }

private:
    void keep(const ::testing::TestPartResult& result) {
        const std::string file = result.file_name() ? result.file_name() : "unknown file";
        if (failures_.empty()) {
            file_ = file;
            line_ = result.line_number();
        }
        failures_ += file + ":" + std::to_string(result.line_number()) + ": " + result.message() + "\n";
    }

    std::string failures_;  // "file:line: message" a line; empty when all went well
    std::string file_;
    int line_ = 0;
};

}  // namespace zidizaz::test
