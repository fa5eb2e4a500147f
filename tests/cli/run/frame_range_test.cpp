// SPDX-License-Identifier: BSD-2-Clause
// FIRST-LAST as `zidizaz ranges` prints it and --range reads it back.

#include <gtest/gtest.h>

#include <string>

#include "cli/base/cli_error.h"
#include "cli/run/frame_range.h"

namespace zidizaz::cli {
namespace {

// Writing and reading must be inverse: the text of a range, parsed again, gives an equal range.
// Both ends are inclusive, so 7-7 is a single frame, and a range without a last frame is written
// with a bare trailing dash, as in "5-".
TEST(FrameRangeTest, ReadsWhatItWritesAndNamesWhatItCannotRead) {
    for (const FrameRange& range : {FrameRange{0, 239}, FrameRange{120, std::nullopt}, FrameRange{7, 7}}) {
        EXPECT_EQ(FrameRange::parse("--range", range.text()), range) << range.text();
    }
    EXPECT_EQ((FrameRange{5, std::nullopt}.text()), "5-");
    // Each message starts with the option name handed to parse and the text as given, so the empty
    // text leaves a space before the colon.
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"", "--range : give the frames as FIRST-LAST or FIRST-"},
        {"12", "--range 12: give the frames as FIRST-LAST or FIRST-"},
        {"-12", "--range -12: give the frames"},
        {"a-b", "--range a-b: give the frames"},
        {"3-+5", "--range 3-+5: give the frames"},
        {"1-2-3", "--range 1-2-3: give the frames"},
        {"99999999999999999999-", "--range 99999999999999999999-: give the frames"},
        {"10-9", "--range 10-9: the last frame comes before the first"},
    };
    for (const auto& c : refused) {
        try {
            FrameRange::parse("--range", c.text);
            ADD_FAILURE() << c.text << " was taken";
        } catch (const UsageError& error) {
            // Searching backwards from position 0 can match only at the start, so this checks a
            // prefix; wording further on may differ.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

}  // namespace
}  // namespace zidizaz::cli
