// SPDX-License-Identifier: BSD-2-Clause
// What an input is taken for, the same in the filter, the snapshot and the
// tuner: a YUV4MPEG2 stream by its signature (in a file or on a pipe), raw
// YcPixel frames where --raw-yc says so, any other file a video file for
// FFmpeg's libraries; and what is refused, with the same message in each.

#include <string>

#include "command_fixture.h"

namespace zidizaz::cli::testing {
namespace {

class SourceChoiceTest : public CommandFixture {};

TEST_F(SourceChoiceTest, EveryCommandTakesAnInputForTheSameThing) {
    const CommandResult made = run(
        "ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25 -t 0.2 -f yuv4mpegpipe clip.y4m && "
        "ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25 -t 0.2 -c:v mpeg2video clip.mkv && "
        "head -c 55296 /dev/urandom > clip.raw && printf 'ZZZZZZZZZZZZZZZZZZZZ' > garbage.bin && : > empty.y4m");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    struct Case {
        const char* input;    // as the command names it; "< F" for standard input
        const char* options;  // besides the command's own
        int status;
        const char* said;     // the filter's words (the snapshot's and the tuner's alike)
    };
    // What each command prints or fails with tells which reader took the input.
    const Case cases[] = {
        {"clip.y4m", "", 0, ""},
        {"- < clip.y4m", "", 0, ""},
        {"clip.raw", "--raw-yc 64x48", 0, ""},
        {"clip.mkv", "", 0, ""},
        {"garbage.bin", "", 1, "'garbage.bin' is no video file: it starts with \"ZZZZZZZZZZZZZZZZ\""},
        {"empty.y4m", "", 1, "'empty.y4m' is empty"},
        {"clip.y4m", "--video-stream 0", 2, "--video-stream applies to video files, not to YUV4MPEG2 or raw streams"},
        {"clip.mkv", "--video-stream 1", 2, "--video-stream 1: 'clip.mkv' has streams 0 video (mpeg2video)"},
    };
    for (const Case& c : cases) {
        const std::string input = c.input;
        const bool piped = input.rfind("- <", 0) == 0;
        const std::string options = std::string(c.options) + (c.options[0] != '\0' ? " " : "");
        const std::string filter = "$ZIDIZAZ -q " + options + input + " -o out.y4m";
        const std::string snapshot = "$ZIDIZAZ snapshot " + options + input + " --frame 2 -o out.png";
        for (const std::string& command : {filter, snapshot}) {
            const CommandResult result = run(command);
            EXPECT_EQ(result.status, c.status) << command << ": " << result.stderrText;
            EXPECT_TRUE(contains(result.stderrText, c.said)) << command << ": " << result.stderrText;
            run("rm -f out.y4m out.png");
        }
        // The tuner reads files only, and --raw-yc is not one of its options.
        if (piped || c.options == std::string("--raw-yc 64x48")) continue;
        const CommandResult tuned = run("timeout 2 $ZIDIZAZ tune " + options + input + " --no-open </dev/null");
        if (c.status == 0) {
            // It serves: the clip was opened.
            EXPECT_TRUE(contains(tuned.stdoutText, "zidizaz tune: " + input + " (64x48, 5 frames)"))
                << input << ": " << tuned.stdoutText << tuned.stderrText;
        } else {
            EXPECT_EQ(tuned.status, c.status) << input << ": " << tuned.stderrText;
            EXPECT_TRUE(contains(tuned.stderrText, c.said)) << input << ": " << tuned.stderrText;
        }
    }
}

}  // namespace
}  // namespace zidizaz::cli::testing
