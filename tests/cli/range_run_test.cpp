// SPDX-License-Identifier: BSD-2-Clause
// `zidizaz --range FIRST-LAST`: a part of a film is exactly those frames of
// a run over the whole film, with the film's own times, whatever frame it
// starts at (the first, right after a keyframe, the last; open GOPs and
// B-frames among them); --frames still counts the frames of the whole film;
// a range beyond the end is refused with the film's length and nothing
// written. Then the whole journey: `zidizaz ranges`, the parts, `zidizaz
// join`, for films of three kinds: the joined FFV1 film is the whole run's
// frames byte for byte with the film's sound, the joined H.264 film every
// frame, decoding without an error.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "made_films_fixture.h"

namespace zidizaz::cli::testing {
namespace {

// 100 frames at 25 a second with 4 s of sound, keyframes every 12 frames.
constexpr const char* kFilmsScript = R"(
set -e
src="-f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 4"
ffmpeg -v error -y $src -c:v mpeg2video -q:v 10 -g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 -c:a ac3 mpeg2.mkv
ffmpeg -v error -y $src -c:v mpeg2video -q:v 10 -g 12 -bf 2 -flags -cgop -c:a mp2 open-gops.ts
ffmpeg -v error -y $src -c:v libx264 -preset ultrafast -bf 3 -g 12 -keyint_min 12 -sc_threshold 0 -c:a aac bframes.mp4
ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 100 -f yuv4mpegpipe film.y4m
for film in mpeg2.mkv open-gops.ts bframes.mp4; do
  "$ZIDIZAZ" -q --codec ffv1 $film -o whole-$film.mkv
  "$ZIDIZAZ" -q --codec ffv1 --frames 15- $film -o some-$film.mkv
done
"$ZIDIZAZ" -q film.y4m -o whole-film.y4m
)";

const char* const kFilms[] = {"mpeg2.mkv", "open-gops.ts", "bframes.mp4"};

// The time of each frame, in seconds, one a line, as the container has it.
std::string frameTimes(const std::string& film) {
    return "ffprobe -v error -select_streams v -show_entries frame=pts_time -of default=nw=1 " + film +
           " | grep '^pts_time='";
}

// The sound's packets: time, duration and the MD5 of the bytes, one a line.
std::string soundPackets(const std::string& film) {
    return "ffprobe -v error -select_streams a -show_data_hash md5 -show_entries packet=pts,duration,data_hash "
           "-of csv " + film;
}

// Lines FIRST to LAST (counted from 0) of `text`.
std::string linesOf(const std::string& text, int first, int last) {
    std::istringstream lines(text);
    std::string line, kept;
    for (int n = 0; std::getline(lines, line); ++n)
        if (n >= first && n <= last) kept += line + "\n";
    return kept;
}

class RangeRunTest : public MadeFilmsFixture<RangeRunTest> {
public:
    static constexpr const char* kMakeFilms = kFilmsScript;
};

struct RangeCase {
    const char* range;
    int first;
    int last;
};

TEST_F(RangeRunTest, APartIsThoseFramesOfTheWholeRunAtTheFilmsTimes) {
    const RangeCase cases[] = {
        {"0-0", 0, 0},      // the first frame alone
        {"12-30", 12, 30},  // from a keyframe
        {"13-40", 13, 40},  // right after a keyframe
        {"99-99", 99, 99},  // the last frame alone
        {"50-", 50, 99},    // to the end
    };
    for (const char* film : kFilms) {
        const CommandResult whole = run(frameHashes("$F/whole-" + std::string(film) + ".mkv"));
        const CommandResult times = run(frameTimes("$F/" + std::string(film)));
        ASSERT_EQ(whole.status, 0) << whole.stderrText;
        ASSERT_EQ(std::count(times.stdoutText.begin(), times.stdoutText.end(), '\n'), 100) << times.stdoutText;
        for (const RangeCase& each : cases) {
            SCOPED_TRACE(std::string(film) + " --range " + each.range);
            const CommandResult part =
                run("$ZIDIZAZ -q --codec ffv1 --range " + std::string(each.range) + " $F/" + film + " -o part.mkv");
            ASSERT_EQ(part.status, 0) << part.stderrText;
            EXPECT_EQ(run(frameHashes("part.mkv")).stdoutText, linesOf(whole.stdoutText, each.first, each.last));
            // Where the frames are shown in the film (to the millisecond Matroska keeps).
            const std::string keptTimes = "awk -F= '{ printf \"%.3f\\n\", $2 }'";
            EXPECT_EQ(run(frameTimes("part.mkv") + " | " + keptTimes).stdoutText,
                      run("printf '%s' " + shellQuote(linesOf(times.stdoutText, each.first, each.last)) + " | " +
                          keptTimes).stdoutText);
        }
    }
}

TEST_F(RangeRunTest, FramesStillCountsTheFramesOfTheWholeFilm) {
    for (const char* film : kFilms) {
        SCOPED_TRACE(film);
        const CommandResult part = run("$ZIDIZAZ -q --codec ffv1 --range 10-19 --frames 15- $F/" + std::string(film) +
                                       " -o part.mkv");
        ASSERT_EQ(part.status, 0) << part.stderrText;
        const CommandResult some = run(frameHashes("$F/some-" + std::string(film) + ".mkv"));
        EXPECT_EQ(run(frameHashes("part.mkv")).stdoutText, linesOf(some.stdoutText, 10, 19));
    }
}

TEST_F(RangeRunTest, AYuv4mpegRangeFromAFileOrAPipeIsThoseFramesOfTheWholeRun) {
    for (const std::string& input : {std::string("$F/film.y4m"), std::string("- <$F/film.y4m")}) {
        SCOPED_TRACE(input);
        const CommandResult part = run("$ZIDIZAZ -q --range 13-40 " + input + " -o part.y4m");
        ASSERT_EQ(part.status, 0) << part.stderrText;
        // YUV4MPEG2 has no times: frame N of the part is frame FIRST + N.
        const CommandResult whole = run(frameHashes("$F/whole-film.y4m"));
        ASSERT_EQ(whole.status, 0) << whole.stderrText;
        EXPECT_EQ(run(frameHashes("part.y4m")).stdoutText, linesOf(whole.stdoutText, 13, 40));
        EXPECT_EQ(run("head -n 1 part.y4m").stdoutText, run("head -n 1 $F/film.y4m").stdoutText);
    }
}

TEST_F(RangeRunTest, ARangeBeyondTheEndIsRefusedWithTheLengthAndNothingWritten) {
    const struct {
        std::string command;
        std::string message;
    } cases[] = {
        {"--range 100- $F/mpeg2.mkv -o part.mkv", "--range 100-: '$F/mpeg2.mkv' has 100 frames (0 to 99)"},
        {"--range 90-100 $F/bframes.mp4 -o part.mkv", "--range 90-100: '$F/bframes.mp4' has 100 frames (0 to 99)"},
        // A pipe's length is known only at its end.
        {"--range 90-100 - -o part.mkv <$F/open-gops.ts", "--range 90-100: standard input has 100 frames (0 to 99)"},
        {"--range 100- $F/film.y4m -o part.y4m", "--range 100-: '$F/film.y4m' has 100 frames (0 to 99)"},
        {"--range 50-200 - -o part.y4m <$F/film.y4m", "--range 50-200: standard input has 100 frames (0 to 99)"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.command);
        const CommandResult refused = run("$ZIDIZAZ " + each.command);
        EXPECT_EQ(refused.status, 1);
        std::string expected = "zidizaz: " + each.message + "\n";
        if (const std::size_t at = expected.find("$F"); at != std::string::npos) expected.replace(at, 2, films_->path());
        EXPECT_EQ(refused.stderrText, expected);
        EXPECT_EQ(run("ls -A").stdoutText, "");
    }
}

TEST_F(RangeRunTest, RangesPartsAndJoinGiveTheWholeRunsFilm) {
    for (const char* film : kFilms) {
        SCOPED_TRACE(film);
        const std::string source = "$F/" + std::string(film);
        const CommandResult ranges = run("$ZIDIZAZ ranges " + source + " 3 >ranges.txt && cat ranges.txt");
        ASSERT_EQ(ranges.status, 0) << ranges.stderrText;
        // The parts, numbered so that the shell's order is the film's.
        const CommandResult parts = run(
            "set -e; n=0; while read -r range; do n=$((n + 1)); "
            "$ZIDIZAZ -q --codec ffv1 --range $range " + source + " -o ffv1-$n.mkv; "
            "$ZIDIZAZ -q --range $range " + source + " -o h264-$n.mkv; done <ranges.txt");
        ASSERT_EQ(parts.status, 0) << parts.stderrText;

        const CommandResult ffv1 = run("$ZIDIZAZ join -q ffv1-*.mkv --streams-from " + source + " -o ffv1.mkv");
        ASSERT_EQ(ffv1.status, 0) << ffv1.stderrText;
        // Frames, times and sound as one run over the whole film writes them
        // (whose sound is the film's, packet for packet).
        const std::string whole = "$F/whole-" + std::string(film) + ".mkv";
        EXPECT_EQ(run(frameHashes("ffv1.mkv")).stdoutText, run(frameHashes(whole)).stdoutText);
        EXPECT_EQ(run(frameTimes("ffv1.mkv")).stdoutText, run(frameTimes(whole)).stdoutText);
        const CommandResult wholeSound = run(soundPackets(whole));
        ASSERT_FALSE(wholeSound.stdoutText.empty());
        EXPECT_EQ(run(soundPackets("ffv1.mkv")).stdoutText, wholeSound.stdoutText);

        const CommandResult h264 = run("$ZIDIZAZ join -q h264-*.mkv --streams-from " + source + " -o h264.mkv");
        ASSERT_EQ(h264.status, 0) << h264.stderrText;
        const CommandResult decoded = run("ffmpeg -v error -xerror -i h264.mkv -map 0:v -f framemd5 - | grep -vc '^#'");
        EXPECT_EQ(decoded.stdoutText, "100\n") << decoded.stderrText;
        EXPECT_EQ(decoded.stderrText, "");
        run("rm -f ffv1* h264* ranges.txt");
    }
}

}  // namespace
}  // namespace zidizaz::cli::testing
