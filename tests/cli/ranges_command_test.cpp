// SPDX-License-Identifier: BSD-2-Clause
// `zidizaz ranges FILM N`: the parts must cover the film's frames once,
// equal but where a part's start moves to a keyframe near it, printed as
// plain lines for GNU parallel to read; what cannot be split is refused
// with the reason.

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ranges_command.h"
#include "command_fixture.h"

namespace zidizaz::cli::testing {
namespace {

class RangesCommandTest : public CommandFixture {};

std::string linesOf(const std::vector<FrameRange>& ranges) {
    std::string lines;
    for (const FrameRange& range : ranges) lines += range.text() + "\n";
    return lines;
}

TEST(RangesSplitTest, EqualPartsWithTheirStartsMovedToNearbyKeyframes) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* what;
        std::int64_t frames;
        std::vector<std::int64_t> keyframes;
        std::int64_t parts;
        std::string expected;
    } cases[] = {
        {"keyframes every 12", 100, {0, 12, 24, 36, 48, 60, 72, 84, 96}, 4, "0-23\n24-47\n48-71\n72-99\n"},
        {"no keyframe but the start", 100, {0}, 4, "0-24\n25-49\n50-74\n75-99\n"},
        {"rounded to the nearest frame", 10, {0}, 3, "0-2\n3-6\n7-9\n"},
        {"one part", 7, {0, 3}, 1, "0-6\n"},
        {"a frame each", 4, {0, 1, 2, 3}, 4, "0-0\n1-1\n2-2\n3-3\n"},
        // The keyframe nearest to two boundaries takes the first; the second
        // stays where it was rather than leave a part empty.
        {"one keyframe nearest to two", 100, {0, 30, 31}, 3, "0-30\n31-66\n67-99\n"},
        {"a keyframe that would empty the last part", 10, {0, 9}, 2, "0-8\n9-9\n"},
        // Frame 5 is nearest to the second boundary (3) too, but the parts
        // after it would have no frame left.
        {"a keyframe that would leave no room after", 6, {0, 5}, 4, "0-1\n2-2\n3-4\n5-5\n"},
        {"as many frames as a count holds", kMost, {0}, 3,
         "0-3074457345618258601\n3074457345618258602-6148914691236517204\n6148914691236517205-" +
             std::to_string(kMost - 1) + "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesOf(splitIntoRanges(c.frames, c.keyframes, c.parts)), c.expected) << c.what;
    }
}

// Films with their keyframes (as ffprobe lists them) in various places.
struct FilmMade {
    const char* name;
    const char* make;
};
const FilmMade kFilms[] = {
    {"mpeg2.mkv", "-c:v mpeg2video -g 12 -bf 2 -c:a ac3"},
    {"h264.mp4", "-c:v libx264 -preset veryfast -g 10 -bf 3 -c:a aac"},
    {"open-gop.ts", "-c:v mpeg2video -g 12 -bf 2 -flags -cgop -c:a mp2"},
    {"elementary.m2v", "-c:v mpeg2video -g 25"},
};

TEST_F(RangesCommandTest, PrintsRangesThatCoverTheFilmAndStartAtKeyframes) {
    for (const FilmMade& film : kFilms) {
        const CommandResult made =
            run("ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine -t 4 -shortest " +
                std::string(film.make) + " " + film.name);
        ASSERT_EQ(made.status, 0) << film.name << ": " << made.stderrText;
        const CommandResult probed = run("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 " +
                                         std::string(film.name));
        std::vector<bool> keyframe;
        for (const std::vector<std::string>& row : csvRows(probed.stdoutText)) keyframe.push_back(row.at(0) == "1");
        const auto frames = static_cast<std::int64_t>(keyframe.size());
        ASSERT_EQ(frames, 100) << film.name;
        for (const std::int64_t parts : {1, 3, 4, 7, 100}) {
            const std::string where = std::string(film.name) + ", " + std::to_string(parts) + " parts";
            const CommandResult result = run("$ZIDIZAZ ranges " + std::string(film.name) + " " + std::to_string(parts));
            ASSERT_EQ(result.status, 0) << where << ": " << result.stderrText;
            EXPECT_EQ(result.stderrText, "") << where;
            // FIRST-LAST a line, one after the other from 0 to the last frame.
            std::istringstream lines(result.stdoutText);
            std::string line;
            std::int64_t next = 0;
            std::int64_t count = 0;
            std::int64_t shortest = frames;
            std::int64_t longest = 0;
            while (std::getline(lines, line)) {
                const FrameRange range = FrameRange::parse("ranges", line);
                EXPECT_EQ(range.text(), line) << where;
                EXPECT_EQ(range.first, next) << where << ": " << line;
                ASSERT_TRUE(range.last) << where << ": " << line;
                // Of parts of more than a frame each, every one starts at a keyframe.
                if (parts <= 4) EXPECT_TRUE(keyframe[static_cast<std::size_t>(range.first)]) << where << ": " << line;
                shortest = std::min(shortest, *range.last - range.first + 1);
                longest = std::max(longest, *range.last - range.first + 1);
                next = *range.last + 1;
                ++count;
            }
            EXPECT_EQ(next, frames) << where;
            EXPECT_EQ(count, parts) << where;
            EXPECT_EQ(result.stdoutText.back(), '\n') << where;
            // Equal but for the way to a keyframe, at most a group of pictures each side.
            if (parts > 1) EXPECT_LE(longest - shortest, 2 * 25) << where;
        }
    }
    // GNU parallel reads the lines as they are, one job each.
    if (run("command -v parallel").status == 0) {
        const CommandResult jobs = run("parallel -k echo part {#}: {} :::: <($ZIDIZAZ ranges mpeg2.mkv 4)");
        EXPECT_EQ(jobs.stdoutText, "part 1: 0-23\npart 2: 24-47\npart 3: 48-71\npart 4: 72-99\n") << jobs.stderrText;
    }
}

TEST_F(RangesCommandTest, WhatCannotBeSplitIsRefusedWithTheReason) {
    const CommandResult made = run(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 -t 2 -c:v mpeg2video -g 12 film.mkv && "
        "ffmpeg -v error -y -i film.mkv -c:v libx264 -preset ultrafast raw.h264 && "
        "ffmpeg -v error -y -i film.mkv -t 0.2 -f yuv4mpegpipe clip.y4m");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    const struct {
        const char* what;
        const char* arguments;
        int status;
        const char* message;
    } cases[] = {
        {"no film", "ranges", 2, "ranges needs a film and N, the number of parts to split it into: zidizaz ranges FILM N"},
        {"no number", "ranges film.mkv", 2, "ranges needs N, the number of parts to split it into"},
        {"not a number", "ranges film.mkv four", 2, "ranges N: 'four' is not a whole number of parts"},
        {"a fraction", "ranges film.mkv 2.5", 2, "ranges N: '2.5' is not a whole number of parts"},
        {"no parts", "ranges film.mkv 0", 2, "ranges N: 0 parts; give 1 or more"},
        {"one operand too many", "ranges film.mkv 2 other.mkv", 2, "'other.mkv' is one too many"},
        {"a setting", "ranges film.mkv 2 --strength 80", 2, "--strength does not apply to ranges"},
        {"standard input", "ranges - 2 < film.mkv", 2, "ranges needs a file"},
        {"a pipe", "cat film.mkv | $ZIDIZAZ ranges /dev/stdin 2", 1, "is read once, forward: its frames cannot be counted"},
        {"more parts than frames", "ranges film.mkv 51", 1,
         "'film.mkv' has 50 frames: it cannot be split into 51 ranges (at most 50, a frame each)"},
        {"frames without timestamps", "ranges raw.h264 2", 1, "'raw.h264' gives its frames no timestamps to count them by"},
        {"YUV4MPEG2", "ranges clip.y4m 2", 1, "'clip.y4m' is a YUV4MPEG2 stream: ranges splits video files"},
        {"no such file", "ranges nosuch.mkv 2", 1, "cannot open input 'nosuch.mkv'"},
        {"no such video stream", "ranges film.mkv 2 --video-stream 3", 2, "--video-stream 3: 'film.mkv' has streams 0"},
    };
    for (const auto& c : cases) {
        const std::string command = std::string(c.arguments).rfind("cat ", 0) == 0 ? c.arguments : "$ZIDIZAZ " + std::string(c.arguments);
        const CommandResult result = run(command);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.stderrText;
        EXPECT_TRUE(contains(result.stderrText, "zidizaz: ")) << c.what;
        EXPECT_TRUE(contains(result.stderrText, c.message)) << c.what << ": " << result.stderrText;
        EXPECT_EQ(result.stdoutText, "") << c.what;
    }
}

}  // namespace
}  // namespace zidizaz::cli::testing
