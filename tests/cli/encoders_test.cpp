// SPDX-License-Identifier: BSD-2-Clause
// The video's encoders on films made by ffmpeg: the time base each is
// given (MPEG-1, MPEG-2 and MPEG-4 take few), the MPEG program streams
// (.mpg, .vob) and what they hold, the libraries' words on a refusal, and
// what --threads and -q ask of the encoder's library.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "tests/support/suite_setup.h"

namespace zidizaz::cli::testing {
namespace {

// One second at 25 frames a second with sound, in the time bases films
// come in: a program stream's 1/90000, Matroska's 1/1000, MP4's 1/12800.
struct Film {
    const char* name;
    const char* make;    // ffmpeg's options between the inputs and the file name
    const char* output;  // what it is written as: where the times stay as they are (Matroska starts
                         // every stream later where the sound begins before 0, as MP4's AAC does)
};

constexpr const char* kSources =
    "ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 ";

const Film kFilms[] = {
    {"mpeg2.mpg", "-t 1 -c:v mpeg2video -q:v 10 -c:a mp2", "out.mkv"},
    {"h264.mkv", "-t 1 -c:v libx264 -preset ultrafast -crf 30 -c:a ac3", "out.mkv"},
    {"h264.mp4", "-t 1 -c:v libx264 -preset ultrafast -crf 30 -c:a aac -shortest", "out.mp4"},
};

class EncodersTest : public CommandFixture {
protected:
    static void SetUpTestSuite() {
        const test::SuiteSetup::Recording recording(setup_);
        films_ = std::make_unique<ScratchDirectory>();
        for (const Film& film : kFilms) {
            const CommandResult made = runShell(std::string(kSources) + film.make + " " + film.name, films_->path());
            ASSERT_EQ(made.status, 0) << film.name << " (ffmpeg: scripts/install-cli-deps.sh): " << made.stderrText;
        }
    }
    static void TearDownTestSuite() { films_.reset(); }
    void SetUp() override { setup_.failIfBroken(); }

    // `command` with $FILMS naming the folder of the films (and, for a
    // sanitizer build, what the encoder libraries lose themselves).
    CommandResult run(const std::string& command) {
        return CommandFixture::run("FILMS=" + shellQuote(films_->path()) + "; export LSAN_OPTIONS=print_suppressions=0:suppressions=" +
                                   shellQuote(ZIDIZAZ_ENCODER_LEAKS) + "; " + command);
    }

    static std::unique_ptr<ScratchDirectory> films_;
    static test::SuiteSetup setup_;
};

test::SuiteSetup EncodersTest::setup_;
std::unique_ptr<ScratchDirectory> EncodersTest::films_;

// The frames' times as ffprobe shows them, one a line (without the empty
// ones of the frames' side data).
const char* const kFrameTimes =
    "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of csv=p=0 -i ";
const char* const kOneALine = " | tr -d , | grep .";

// `times` where `reference` states one: the last frame of a program stream
// comes without a time, which the output gives it.
bool sameTimes(const std::string& times, const std::string& reference) {
    std::istringstream made(times);
    std::istringstream expected(reference);
    std::string time;
    std::string wanted;
    std::size_t count = 0;
    while (std::getline(expected, wanted)) {
        if (!std::getline(made, time) || (wanted != "N/A" && time != wanted)) return false;
        ++count;
    }
    return !std::getline(made, time) && count == 25;
}

// MPEG-2 and MPEG-4 take none of these time bases (MPEG-2 its frame rate
// only, MPEG-4 no more than 65535 ticks a second): each gets one of the
// film's frames, and every frame its time, so that the film decodes
// without an error, with every frame, in step with its sound.
TEST_F(EncodersTest, Mpeg2AndMpeg4FromEveryInputKeepEveryFrameAndItsTime) {
    for (const Film& film : kFilms) {
        for (const char* codec : {"mpeg2video", "mpeg4"}) {
            const std::string what = std::string(film.name) + " --codec " + codec;
            const std::string in = "\"$FILMS/" + std::string(film.name) + "\"";
            const std::string out = film.output;
            const CommandResult result = run("$ZIDIZAZ -q " + in + " --codec " + codec + " -o " + out);
            ASSERT_EQ(result.status, 0) << what << ": " << result.stderrText;
            const CommandResult decoded =
                run("ffmpeg -v error -xerror -i " + out + " -map 0:v -f framemd5 - | grep -vc '^#'");
            EXPECT_EQ(decoded.status, 0) << what << ": " << decoded.stderrText;
            EXPECT_EQ(decoded.stderrText, "") << what;
            EXPECT_EQ(decoded.stdoutText, "25\n") << what;
            const std::string times = run(kFrameTimes + out + kOneALine).stdoutText;
            const std::string reference = run(kFrameTimes + in + kOneALine).stdoutText;
            EXPECT_TRUE(sameTimes(times, reference)) << what << ": " << times << "where the film has " << reference;
        }
    }
}

// A film whose rate varies keeps every frame in MPEG-2, which counts
// frames of one rate: each at its own time where it falls on a frame of
// that rate (two dropped of every five), one frame after the last where it
// would come no later (a frame at the time of the one before it).
TEST_F(EncodersTest, VariableRatesKeepEveryFrameInMpeg2) {
    const CommandResult made = run(
        "ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -t 1 -vf \"select='lt(mod(n\\,5)\\,3)'\" "
        "-fps_mode passthrough -c:v libx264 -preset ultrafast dropped.mkv && "
        "ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -t 1 -vf \"setpts='if(eq(N,3),2,N)/25/TB'\" "
        "-fps_mode passthrough -c:v libx264 -preset ultrafast twice.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    const std::string times = "ffprobe -v error -select_streams v:0 -show_entries frame=pts -of csv=p=0 ";
    struct Case {
        const char* film;
        const char* times;  // of its frames, in milliseconds
        const char* kept;   // in the output
    };
    const Case cases[] = {
        {"dropped.mkv", "0 40 80 200 240 280 400 440 480 600 640 680 800 840 880 ",
         "0 40 80 200 240 280 400 440 480 600 640 680 800 840 880 "},
        {"twice.mkv", "0 40 80 80 160 200 240 280 320 360 400 440 480 520 560 600 640 680 720 760 800 840 880 920 960 ",
         "0 40 80 120 160 200 240 280 320 360 400 440 480 520 560 600 640 680 720 760 800 840 880 920 960 "},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(times + c.film + " | tr -d , | grep . | tr '\\n' ' '").stdoutText, c.times) << c.film;
        const CommandResult result = run("$ZIDIZAZ -q " + std::string(c.film) + " --codec mpeg2video -o out.mkv");
        ASSERT_EQ(result.status, 0) << c.film << ": " << result.stderrText;
        EXPECT_EQ(run(times + "out.mkv | tr -d , | grep . | tr '\\n' ' '").stdoutText, c.kept) << c.film;
        const CommandResult decoded = run("ffmpeg -v error -xerror -i out.mkv -f null -");
        EXPECT_EQ(decoded.status, 0) << c.film << ": " << decoded.stderrText;
        EXPECT_EQ(decoded.stderrText, "") << c.film;
    }
}

// .mpg (an MPEG-1 system stream) and .vob (a DVD's MPEG-2 program stream)
// hold MPEG-2 video, which they are written with unless --codec says
// otherwise (they hold no H.264), at a quantiser fine enough to keep the
// pictures, and the film's MP2, AC-3 or PCM sound, which plays back as it
// was; the frames keep their times.
TEST_F(EncodersTest, ProgramStreamsHoldMpeg2AndTheFilmsSound) {
    const CommandResult made = run(std::string(kSources) +
                                   "-t 1 -c:v ffv1 -c:a ac3 ac3.mkv && " + kSources + "-t 1 -c:v ffv1 -c:a pcm_s16be pcm.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    struct Case {
        const char* film;
        const char* options;
        const char* output;
        const char* sound;  // its codec as ffprobe reads it back
    };
    const Case cases[] = {
        {"\"$FILMS/mpeg2.mpg\"", "", "out.mpg", "mp2"},
        {"\"$FILMS/mpeg2.mpg\"", "--codec mpeg2video ", "out.vob", "mp2"},
        {"ac3.mkv", "", "out.vob", "ac3"},
        {"ac3.mkv", "--codec mpeg2video --encoder-options b=2M ", "out.mpg", "ac3"},
        {"pcm.mkv", "", "out.vob", "pcm_dvd"},
    };
    const std::string sound = " -map 0:a -f md5 -";
    for (const Case& c : cases) {
        const std::string what = std::string(c.film) + " " + c.options + "-o " + c.output;
        const CommandResult result = run("rm -f out.*; $ZIDIZAZ " + std::string(c.film) + " " + c.options + "-o " + c.output);
        ASSERT_EQ(result.status, 0) << what << ": " << result.stderrText;
        // (Named, mpeg2video keeps its own rate, and says so.)
        EXPECT_EQ(contains(result.stderrText, "at its default rate of 200 kb/s"),
                  std::string(c.options) == "--codec mpeg2video ")
            << what << ": " << result.stderrText;
        const CommandResult probe = run("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames "
                                        "-of csv=p=0 " + std::string(c.output) + " | grep -v dvd_nav");
        EXPECT_TRUE(contains(probe.stdoutText, "mpeg2video,25,")) << what << ": " << probe.stdoutText;
        EXPECT_TRUE(contains(probe.stdoutText, std::string(c.sound) + ",")) << what << ": " << probe.stdoutText;
        const CommandResult played = run("ffmpeg -v error -xerror -i " + std::string(c.output) + " -f null -");
        EXPECT_EQ(played.status, 0) << what << ": " << played.stderrText;
        EXPECT_EQ(played.stderrText, "") << what;
        EXPECT_EQ(run("ffmpeg -v error -i " + std::string(c.output) + sound).stdoutText,
                  run("ffmpeg -v error -i " + std::string(c.film) + sound).stdoutText)
            << what;
    }
    // The film's own times survive a program stream's ticks.
    const CommandResult mpg = run("$ZIDIZAZ -q \"$FILMS/mpeg2.mpg\" -o out.mpg");
    ASSERT_EQ(mpg.status, 0) << mpg.stderrText;
    const std::string times = run(kFrameTimes + std::string("out.mpg") + kOneALine).stdoutText;
    const std::string reference = run(kFrameTimes + std::string("\"$FILMS/mpeg2.mpg\"") + kOneALine).stdoutText;
    EXPECT_TRUE(sameTimes(times, reference)) << times << "where the film has " << reference;
    // Quantiser 2 keeps the filtered frames to within the noise of 8 bits;
    // MPEG-2's 200 kb/s would not.
    const CommandResult larger = run("ffmpeg -v error -f lavfi -i testsrc2=size=640x360:rate=25 -t 1 -c:v ffv1 large.mkv && "
                                     "$ZIDIZAZ -q large.mkv -o filtered.y4m && $ZIDIZAZ -q large.mkv -o large.vob && "
                                     "ffmpeg -i large.vob -i filtered.y4m -lavfi "
                                     "'[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr' -f null - 2>&1 | "
                                     "grep -o 'average:[0-9.]*'");
    ASSERT_EQ(larger.status, 0) << larger.stderrText;
    EXPECT_GT(std::stod(larger.stdoutText.substr(std::string("average:").size())), 40.0) << larger.stdoutText;
}

// What a program stream cannot hold, and a rate MPEG-2 cannot state, are
// refused before anything is decoded, naming what would work, and leave
// no file.
TEST_F(EncodersTest, WhatAProgramStreamCannotHoldIsRefusedFirst) {
    const CommandResult made = run("ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=23.5 -t 0.4 -c:v ffv1 odd.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        // (Without --audio-codec copy, the sound is encoded anew with MP2.)
        {"\"$FILMS/h264.mp4\" --audio-codec copy -o out.mpg",
         "'out.mpg': a .mpg file cannot hold the audio stream 1 (aac) of "},
        {"\"$FILMS/mpeg2.mpg\" --codec libx264 -o out.vob",
         "'out.vob': a .vob file cannot hold h264 video (libx264); .mkv, .mp4, .mov, .avi, .nut can, or choose --codec "
         "mpeg2video"},
        {"odd.mkv -o out.vob",
         "zidizaz: 'odd.mkv' runs at 23.5 frames a second, which mpeg2video cannot state: its video runs at one of a "
         "list of rates (24, 25, 30, 50 and 60, 23.976, 29.97 and 59.94 among them; ffmpeg -h encoder=mpeg2video lists "
         "them all); written as .mkv or .mp4 (H.264, the default there), the film keeps its rate\n"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> before = dir_.entries();
        const CommandResult result = run("$ZIDIZAZ " + std::string(c.arguments));
        EXPECT_EQ(result.status, 2) << c.arguments << ": " << result.stderrText;
        EXPECT_TRUE(contains(result.stderrText, c.message)) << c.arguments << ": " << result.stderrText;
        EXPECT_EQ(dir_.entries(), before) << c.arguments;
    }
}

// An encoder's or a muxer's own words on why it refused come out whole
// after ours, however long.
TEST_F(EncodersTest, TheLibrariesWordsComeOutWhole) {
    const CommandResult made = run(
        "ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -t 0.4 -pix_fmt yuv422p -c:v ffv1 422.mkv && "
        "ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=15 -t 0.4 -c:v ffv1 15fps.mkv && "
        "ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine=sample_rate=22050 -t 0.4 -c:v ffv1 "
        "-c:a pcm_s16be 22050.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        // (MPEG-2's main profile, which the option names, is 4:2:0 only.)
        {"422.mkv --codec mpeg2video --encoder-options profile=4 -o out.mkv",
         "zidizaz: cannot start the mpeg2video encoder: Invalid argument (mpeg2video: Only High(1) and 4:2:2(0) "
         "profiles support 4:2:2 color sampling)\n"},
        // (MPEG-1 lists 15 frames a second, but writes it only where told
        // to break its standard.)
        {"15fps.mkv --codec mpeg1video -o out.mpg",
         "zidizaz: cannot start the mpeg1video encoder: Invalid argument (mpeg1video: MPEG-1/2 does not support 15/1 "
         "fps)\n"},
        {"22050.mkv -o out.vob", "zidizaz: cannot start 'out.vob': Invalid argument (dvd: Invalid sampling rate for "
                                 "PCM stream.)\n"},
    };
    for (const Case& c : cases) {
        const CommandResult result = run("$ZIDIZAZ -q " + std::string(c.arguments));
        EXPECT_EQ(result.status, 1) << c.arguments << ": " << result.stderrText;
        EXPECT_TRUE(contains(result.stderrText, c.message)) << c.arguments << ": " << result.stderrText;
        EXPECT_FALSE(fileExists(file("out.mkv")) || fileExists(file("out.mpg")) || fileExists(file("out.vob")))
            << c.arguments;
    }
}

// --threads N is the encoder's too, as its library records it in the
// stream (libx264's threads, libx265's pool and frame threads), unless
// --encoder-options says otherwise.
TEST_F(EncodersTest, ThreadsBoundTheEncodersLibrary) {
    struct Case {
        const char* options;
        const char* recorded;  // in the stream's own record of the encoder's settings
    };
    const Case cases[] = {
        {"--threads 1", " threads=1 "},
        {"--threads 3", " threads=3 "},
        {"--threads 1 --encoder-options threads=2", " threads=2 "},
        {"--threads 1 --codec libx265", "frame-threads=1 numa-pools=1 "},
        {"--threads 1 --codec libx265 --encoder-options 'x265-params=pools=3\\:frame-threads=2'",
         "frame-threads=2 numa-pools=3 "},
    };
    for (const Case& c : cases) {
        const CommandResult result =
            run("$ZIDIZAZ -q \"$FILMS/h264.mkv\" " + std::string(c.options) + " -o out.mkv && "
                "tr -c '[:print:]' '\\n' < out.mkv | grep -m 1 ' - options: '");
        ASSERT_EQ(result.status, 0) << c.options << ": " << result.stderrText;
        EXPECT_TRUE(contains(result.stdoutText, c.recorded)) << c.options << ": " << result.stdoutText;
    }
}

// The encoders that keep their own threads (libx264's, libx265's pool,
// SVT-AV1's processors) hold a --threads 1 run to about one core: its
// processor time is not much more than the time it takes. (The run
// filters its first frame only: the filter's one thread beside the
// encoder's is the filter's to keep, and under a sanitizer it is slow
// enough to overlap much of the encoding.) A loaded machine only lowers
// the ratio.
class OneThreadTest : public EncodersTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OneThreadTest, ARunOnOneThreadUsesAboutOneCore) {
    const std::string codec = GetParam();
    if (run("ffmpeg -hide_banner -h encoder=" + codec + " | grep -q '^Encoder '").status != 0) {
        GTEST_SKIP() << "FFmpeg's libraries here have no " << codec;
    }
    const CommandResult made = run("ffmpeg -v error -f lavfi -i testsrc2=size=640x360:rate=25 -t 4 -c:v mpeg2video "
                                   "-q:v 6 film.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    const CommandResult result =
        run("TIMEFORMAT='%R %U %S'; { time $ZIDIZAZ -q film.mkv --frames 0 --threads 1 --codec " + codec + " -o out.mkv 2> said; } "
            "2>&1; status=$?; cat said >&2; exit $status");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    std::istringstream times(result.stdoutText);
    double wall = 0, user = 0, system = 0;
    ASSERT_TRUE(times >> wall >> user >> system) << result.stdoutText;
    EXPECT_LE(user + system, 1.5 * wall) << codec << ": " << wall << " s, " << user << " s user, " << system << " s system";
}

INSTANTIATE_TEST_SUITE_P(Encoders, OneThreadTest, ::testing::Values("libx264", "libx265", "libsvtav1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(3);
                         });

// -q is quiet for every encoder: the libraries that print on standard
// error themselves (libx265, SVT-AV1) too.
class QuietEncoderTest : public EncodersTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(QuietEncoderTest, QuietMeansNothingOnStandardError) {
    const std::string codec = GetParam();
    if (run("ffmpeg -hide_banner -h encoder=" + codec + " | grep -q '^Encoder '").status != 0) {
        GTEST_SKIP() << "FFmpeg's libraries here have no " << codec;
    }
    const CommandResult result = run("unset SVT_LOG; $ZIDIZAZ -q \"$FILMS/h264.mkv\" --codec " + codec + " -o out.mkv");
    EXPECT_EQ(result.status, 0) << result.stderrText;
    EXPECT_EQ(result.stderrText, "");
    EXPECT_EQ(result.stdoutText, "");
}

INSTANTIATE_TEST_SUITE_P(Encoders, QuietEncoderTest, ::testing::Values("libx264", "libx265", "libsvtav1", "mpeg2video"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.rfind("lib", 0) == 0 ? name.substr(3) : name;
                         });

}  // namespace
}  // namespace zidizaz::cli::testing
