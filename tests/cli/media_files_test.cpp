// SPDX-License-Identifier: BSD-2-Clause
// The command on video files, through FFmpeg's libraries: clips made by
// ffmpeg with sound (and subtitles, chapters, metadata), filtered into
// files, and read back by ffmpeg and ffprobe. The frames must be those of
// the YUV4MPEG2 pipe byte for byte, and everything else the input's.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "test_streams.h"
#include "tests/support/suite_setup.h"

namespace zidizaz::cli::testing {
namespace {

struct Clip {
    const char* name;
    const char* make;        // ffmpeg's options between the inputs and the file name
    const char* copied;      // the kinds of stream copied: "a", "as"
};

// One second at 25 frames a second, small enough to be quick, blocky enough
// for the filter to change it.
constexpr const char* kSources =
    "ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 ";

const Clip kClips[] = {
    {"h264.mp4", "-t 1 -c:v libx264 -preset ultrafast -crf 40 -g 12 -c:a aac -shortest", "a"},
    {"mpeg2.mkv",
     "-i subs.srt -i chapters.txt -map 0:v -map 1:a -map 2:s -map_metadata 3 -map_chapters 3 -t 1 -c:v mpeg2video "
     "-q:v 20 -g 12 -c:a ac3 -c:s ass -metadata title=Blocks",
     "as"},
    {"mpeg2.ts", "-t 1 -c:v mpeg2video -q:v 20 -c:a mp2", "a"},
    {"h264-10bit.mkv", "-t 1 -c:v libx264 -preset ultrafast -crf 40 -pix_fmt yuv420p10le -c:a flac", "a"},
    {"interlaced.mkv", "-t 1 -vf setfield=tff -flags +ildct+ilme -top 1 -c:v mpeg2video -q:v 20 -c:a ac3", "a"},
};

class MediaFilesTest : public CommandFixture {
protected:
    static void SetUpTestSuite() {
        const test::SuiteSetup::Recording recording(setup_);
        clips_ = std::make_unique<ScratchDirectory>();
        writeFile(clips_->file("subs.srt"), "1\n00:00:00,200 --> 00:00:00,600\nBlock\n\n2\n00:00:00,700 --> 00:00:00,900\nby block\n");
        writeFile(clips_->file("chapters.txt"),
                  ";FFMETADATA1\ntitle=Blocks\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=First\n"
                  "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Second\n");
        for (const Clip& clip : kClips) {
            const CommandResult made = runShell(std::string(kSources) + clip.make + " " + clip.name, clips_->path());
            ASSERT_EQ(made.status, 0) << clip.name << " (ffmpeg: scripts/install-cli-deps.sh): " << made.stderrText;
        }
    }
    static void TearDownTestSuite() { clips_.reset(); }
    void SetUp() override { setup_.failIfBroken(); }

    // `command` with $CLIPS naming the folder of the clips.
    CommandResult run(const std::string& command) {
        return CommandFixture::run("CLIPS=" + shellQuote(clips_->path()) + "; " + command);
    }
    static std::string clip(const std::string& name) { return clips_->file(name); }

    static std::unique_ptr<ScratchDirectory> clips_;
    static test::SuiteSetup setup_;
};

test::SuiteSetup MediaFilesTest::setup_;
std::unique_ptr<ScratchDirectory> MediaFilesTest::clips_;

std::string extensionOf(const std::string& name) { return name.substr(name.rfind('.')); }

// An H.264 stream without a container that states its colours (a transport
// stream) can say "limited range" only beside a colour description, which
// the input has not; unstated means limited, so the two are one here.
std::string limitedAsUnstated(std::string fields) {
    for (std::size_t at = fields.find("color_range=tv"); at != std::string::npos; at = fields.find("color_range=tv")) {
        fields.replace(at, std::string("color_range=tv").size(), "color_range=unknown");
    }
    return fields;
}

// The same as numbers.
std::vector<std::vector<double>> numberRows(const std::string& csv) {
    std::vector<std::vector<double>> rows;
    for (const std::vector<std::string>& fields : csvRows(csv)) {
        std::vector<double> row;
        for (const std::string& field : fields) row.push_back(std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

// The frames filtered from a file are those filtered from the file decoded
// into the YUV4MPEG2 pipe, byte for byte: written as YUV4MPEG2, and written
// losslessly with FFV1 and decoded back.
TEST_F(MediaFilesTest, FramesAreThoseOfThePipe) {
    for (const Clip& c : kClips) {
        const std::string in = "\"$CLIPS/" + std::string(c.name) + "\"";
        const CommandResult pipe =
            run("ffmpeg -v error -i " + in + " -strict -1 -f yuv4mpegpipe - | $ZIDIZAZ -q -o ref.y4m");
        ASSERT_EQ(pipe.status, 0) << c.name << ": " << pipe.stderrText;
        const CommandResult direct = run("$ZIDIZAZ -q " + in + " -o out.y4m");
        ASSERT_EQ(direct.status, 0) << c.name << ": " << direct.stderrText;
        EXPECT_TRUE(read("out.y4m") == read("ref.y4m")) << c.name;
        const std::vector<std::string> reference = y4mFramePayloads(read("ref.y4m"));
        EXPECT_EQ(reference.size(), 25u) << c.name;

        // (Matroska holds no timestamp below 0: where the sound starts early,
        // as AAC does, every stream starts later by as much, and the pipe must
        // not fill the gap with a repeated frame.)
        const CommandResult lossless = run("$ZIDIZAZ -q " + in + " --codec ffv1 -o out.mkv && ffmpeg -v error -y -i out.mkv "
                                           "-map 0:v -fps_mode passthrough -strict -1 -f yuv4mpegpipe back.y4m");
        ASSERT_EQ(lossless.status, 0) << c.name << ": " << lossless.stderrText;
        EXPECT_TRUE(y4mFramePayloads(read("back.y4m")) == reference) << c.name;
        EXPECT_FALSE(contains(lossless.stderrText, "converted")) << c.name << ": " << lossless.stderrText;
    }
}

// Written into its own kind of container, a film keeps its other streams
// packet for packet, and its frames their count, timestamps, rate, aspect,
// colour tags and bit depth.
TEST_F(MediaFilesTest, EverythingButTheVideoIsTheInputs) {
    const std::string streamFields =
        "stream=pix_fmt,r_frame_rate,avg_frame_rate,sample_aspect_ratio,field_order,color_range,color_space,"
        "color_primaries,color_transfer";
    for (const Clip& c : kClips) {
        const std::string in = "\"$CLIPS/" + std::string(c.name) + "\"";
        const std::string out = "out" + extensionOf(c.name);
        const CommandResult result = run("$ZIDIZAZ -q " + in + " -o " + out);
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.stderrText;
        for (const char kind : std::string(c.copied)) {
            const std::string packets = std::string(" -map 0:") + kind + " -c copy -f md5 -";
            const CommandResult from = run("ffmpeg -v error -i " + in + packets);
            const CommandResult to = run("ffmpeg -v error -i " + out + packets);
            EXPECT_EQ(from.status, 0) << c.name << " " << kind << ": " << from.stderrText;
            EXPECT_NE(from.stdoutText, "") << c.name << " " << kind;
            EXPECT_EQ(to.stdoutText, from.stdoutText) << c.name << " " << kind;
            // And their timing, tick for tick in the stream's time base, which
            // a container of the same kind keeps (Matroska's milliseconds too).
            const std::string timing = std::string("ffprobe -v error -select_streams ") + kind +
                                       " -show_entries stream=time_base:packet=pts,dts,duration -of csv=p=0 ";
            const std::vector<std::vector<std::string>> fromTiming = csvRows(run(timing + in).stdoutText);
            const std::vector<std::vector<std::string>> toTiming = csvRows(run(timing + out).stdoutText);
            EXPECT_GT(fromTiming.size(), 2u) << c.name << " " << kind;
            EXPECT_TRUE(toTiming == fromTiming) << c.name << " " << kind << ": " << ::testing::PrintToString(toTiming)
                                                << " where the input has " << ::testing::PrintToString(fromTiming);
        }
        const std::string probe = "ffprobe -v error -select_streams v:0 -of default=nw=1 ";
        const CommandResult fromTimes = run(probe + "-show_entries frame=pts_time " + in);
        const CommandResult toTimes = run(probe + "-show_entries frame=pts_time " + out);
        EXPECT_EQ(toTimes.stdoutText, fromTimes.stdoutText) << c.name;
        EXPECT_EQ(std::count(toTimes.stdoutText.begin(), toTimes.stdoutText.end(), '\n'), 25) << c.name;
        const std::string fromStream = limitedAsUnstated(run(probe + "-show_entries " + streamFields + " " + in).stdoutText);
        const std::string toStream = limitedAsUnstated(run(probe + "-show_entries " + streamFields + " " + out).stdoutText);
        EXPECT_EQ(toStream, fromStream) << c.name;
        EXPECT_TRUE(contains(toStream, "pix_fmt=yuv420p")) << c.name;
        // Re-encoded: the output is H.264 whatever the input was.
        EXPECT_TRUE(run(probe + "-show_entries stream=codec_name " + out).stdoutText.rfind("codec_name=h264\n", 0) == 0)
            << c.name;
    }
    const std::string probe = "ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt,field_order -of csv=p=0 ";
    EXPECT_EQ(run("$ZIDIZAZ -q \"$CLIPS/h264-10bit.mkv\" -o out.mkv && " + probe + "out.mkv").stdoutText,
              "yuv420p10le,progressive\n");
    const CommandResult interlaced = run("$ZIDIZAZ \"$CLIPS/interlaced.mkv\" -o out.mkv && " + probe + "out.mkv");
    EXPECT_EQ(interlaced.stdoutText, "yuv420p,tt\n");
    EXPECT_TRUE(contains(interlaced.stderrText, "warning: the video is interlaced (top field first); its frames are "
                                                "filtered as whole frames"))
        << interlaced.stderrText;
}

TEST_F(MediaFilesTest, ChaptersAndMetadataAreCopied) {
    const CommandResult result = run("$ZIDIZAZ -q \"$CLIPS/mpeg2.mkv\" -o out.mkv");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const std::string probe = "ffprobe -v error -of default=nw=1 -show_entries chapter=start_time,end_time:chapter_tags=title:format_tags=title ";
    const CommandResult from = run(probe + "\"$CLIPS/mpeg2.mkv\"");
    const CommandResult to = run(probe + "out.mkv");
    EXPECT_TRUE(contains(from.stdoutText, "TAG:title=Second")) << from.stdoutText;
    EXPECT_EQ(to.stdoutText, from.stdoutText);
}

// A file cut short keeps its whole frames, says where it ends, exits with 3
// and leaves a file that plays.
TEST_F(MediaFilesTest, ACutShortFileKeepsItsWholeFrames) {
    for (const char* name : {"mpeg2.mkv", "mpeg2.ts"}) {
        const std::string cut = std::string("cut") + extensionOf(name);
        const CommandResult result =
            run(std::string("head -c $(( $(stat -c %s \"$CLIPS/") + name + "\") * 6 / 10 )) \"$CLIPS/" + name + "\" > " +
                cut + "; $ZIDIZAZ -q " + cut + " -o out.mkv");
        EXPECT_EQ(result.status, 3) << name << ": " << result.stderrText;
        EXPECT_TRUE(contains(result.stderrText, "warning: '" + cut + "' ends inside frame ")) << result.stderrText;
        EXPECT_TRUE(contains(result.stderrText, "; the output holds the whole frames before it, frames 0\u2013"))
            << result.stderrText;
        const std::size_t at = result.stderrText.find("ends inside frame ") + std::string("ends inside frame ").size();
        const std::string frames = result.stderrText.substr(at, result.stderrText.find(' ', at) - at);
        const CommandResult probe =
            run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 out.mkv");
        EXPECT_EQ(probe.stdoutText, frames + "\n") << name;
        EXPECT_GT(std::stoi(frames), 5) << name;
        EXPECT_LT(std::stoi(frames), 25) << name;
    }
}

// What cannot work is refused before anything is decoded, naming what would
// work, and leaves no file behind.
TEST_F(MediaFilesTest, WhatCannotBeWrittenIsRefusedFirst) {
    write("garbage.bin", std::string(4000, '\x5a'));
    struct Case {
        const char* arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"garbage.bin -o out.mkv", 1,
         "'garbage.bin' is no video file: it starts with \"ZZZZZZZZZZZZZZZZ\", which is neither a YUV4MPEG2 stream "
         "nor a container FFmpeg's libraries can read"},
        {"\"$CLIPS/h264.mp4\" -o out.mp3", 2, "-o out.mp3: zidizaz cannot write .mp3 files; name the output .mkv, .mp4"},
        {"\"$CLIPS/h264.mp4\" -o out.webm", 2, "a .webm file cannot hold h264 video (libx264); .mkv, .mp4"},
        // (Subtitles it cannot hold are left out, with a notice: FilmStreamsTest.)
        {"\"$CLIPS/h264.mp4\" --audio-codec copy --codec libvpx-vp9 -o out.webm", 2,
         "a .webm file cannot hold the audio stream 1 (aac) of '"},
        {"\"$CLIPS/h264.mp4\" --codec nosuch -o out.mkv", 2, "--codec nosuch: no such encoder here; for example libx264"},
        {"\"$CLIPS/h264.mp4\" --codec aac -o out.mkv", 2, "--codec aac is an encoder of audio, not of video"},
        {"\"$CLIPS/h264.mp4\" --codec ffv1 --crf 20 -o out.mkv", 2, "--crf: ffv1 has no constant-quality factor"},
        {"\"$CLIPS/h264.mp4\" --encoder-options nosuch=1 -o out.mkv", 2, "--encoder-options: libx264 has no option 'nosuch'"},
        {"\"$CLIPS/h264.mp4\" --video-stream 1 -o out.mkv", 2,
         "--video-stream 1: '" /* the clip's full path follows */},
        {"\"$CLIPS/h264.mp4\" --codec ffv1 -o out.y4m", 2, "--codec applies to an encoded output"},
        {"\"$CLIPS/h264.mp4\" --pixel-format yuv420p -o out.y4m", 2, "--pixel-format applies to an encoded output"},
        {"\"$CLIPS/h264.mp4\" --pixel-format yuv42p -o out.mkv", 2,
         "--pixel-format yuv42p: FFmpeg's libraries know no pixel format of that name; libx264 takes yuv420p, "
         "yuv422p, yuv444p and yuv420p10le among others (ffmpeg -h encoder=libx264 lists them all)"},
        {"\"$CLIPS/h264.mp4\" --codec ffv1 --pixel-format nosuch -o out.mkv", 2,
         "--pixel-format nosuch: FFmpeg's libraries know no pixel format of that name; ffv1 takes yuv420p"},
        {"\"$CLIPS/h264.mp4\" --pixel-format yuv410p -o out.mkv", 2,
         "--pixel-format yuv410p: libx264 takes no yuv410p; the nearest it takes are yuv420p, "},
        {"\"$CLIPS/h264.mp4\" --pixel-format rgb24 -o out.mkv", 2,
         "--pixel-format rgb24: libx264 takes no rgb24; the nearest it takes are yuv444p, "},
        {"\"$CLIPS/h264.mp4\" --format nosuch -o out.mkv", 2, "--format nosuch: no container of that name"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> before = dir_.entries();
        const CommandResult result = run("$ZIDIZAZ " + std::string(c.arguments));
        EXPECT_EQ(result.status, c.status) << c.arguments << ": " << result.stderrText;
        EXPECT_TRUE(contains(result.stderrText, c.message)) << c.arguments << ": " << result.stderrText;
        EXPECT_EQ(dir_.entries(), before) << c.arguments;
    }
    const CommandResult stream = run("$ZIDIZAZ \"$CLIPS/h264.mp4\" --video-stream 1 -o out.mkv");
    EXPECT_TRUE(contains(stream.stderrText, "has streams 0 video (h264), 1 audio (aac); the video streams are 0"))
        << stream.stderrText;
}

// Ctrl-C during an MP4 output (fed from a pipe that stays open, so that the
// run waits for more) ends with a file that plays and holds the frames done.
TEST_F(MediaFilesTest, CtrlCLeavesAnMp4ThatPlays) {
    const CommandResult result = run(
        "set -m; mkfifo feed; $ZIDIZAZ -q -o out.mp4 < feed 2> said & pid=$!; exec 3> feed; "
        "cat \"$CLIPS/mpeg2.ts\" >&3; "
        "for i in $(seq 200); do [ -s \"$(ls out.mp4.zidizaz-unfinished-* 2>/dev/null | head -n 1)\" ] && break; sleep 0.05; done; "
        "sleep 0.5; kill -INT $pid; wait $pid; echo \"status $?\"; exec 3>&-; rm feed; cat said");
    EXPECT_TRUE(contains(result.stdoutText, "status 130\n")) << result.stdoutText << result.stderrText;
    const std::string said = result.stdoutText;
    const std::size_t at = said.find("interrupted after frame ");
    ASSERT_NE(at, std::string::npos) << said;
    const int last = std::stoi(said.substr(at + std::string("interrupted after frame ").size()));
    const CommandResult probe =
        run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 out.mp4");
    EXPECT_EQ(probe.status, 0) << probe.stderrText;
    EXPECT_EQ(probe.stdoutText, std::to_string(last + 1) + "\n");
}

// Ctrl-C while the decoder, the filter and the encoder are all at work on
// a film read from a file: the frames in flight are finished, and the file
// plays with every frame done, the last too, and decodes without an error.
TEST_F(MediaFilesTest, CtrlCWhileEveryStageIsBusyLeavesEveryFrameDone) {
    const CommandResult result = run(
        "ffmpeg -v error -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine -t 60 -c:v mpeg2video -q:v 8 "
        "-c:a mp2 long.ts && set -m; $ZIDIZAZ long.ts --encoder-preset slow -o out.mkv 2> said & pid=$!; "
        "for i in $(seq 400); do [ -s \"$(ls out.mkv.zidizaz-unfinished-* 2>/dev/null | head -n 1)\" ] && break; sleep 0.05; done; "
        "sleep 0.5; kill -INT $pid; wait $pid; echo \"status $?\"; cat said");
    EXPECT_TRUE(contains(result.stdoutText, "status 130\n")) << result.stdoutText << result.stderrText;
    const std::string said = result.stdoutText;
    const std::size_t at = said.find("interrupted after frame ");
    ASSERT_NE(at, std::string::npos) << said;
    const int last = std::stoi(said.substr(at + std::string("interrupted after frame ").size()));
    EXPECT_GT(last, 0) << said;
    EXPECT_LT(last, 1499) << said;
    const CommandResult probe = run("ffmpeg -v error -xerror -i out.mkv -map 0:v -f framemd5 - | grep -vc '^#'");
    ASSERT_EQ(probe.status, 0) << probe.stderrText;
    EXPECT_EQ(probe.stdoutText, std::to_string(last + 1) + "\n");
    EXPECT_EQ(probe.stderrText, "");
}

// --frames counts decoded frames; the others are still encoded, unfiltered.
TEST_F(MediaFilesTest, FramesOutsideTheListAreEncodedUnfiltered) {
    const CommandResult result = run("$ZIDIZAZ -q \"$CLIPS/mpeg2.ts\" --frames 3-5,20- -o some.y4m && "
                                     "$ZIDIZAZ -q \"$CLIPS/mpeg2.ts\" -o all.y4m && "
                                     "$ZIDIZAZ -q \"$CLIPS/mpeg2.ts\" --threshold 0 -o none.y4m");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const std::vector<std::string> some = y4mFramePayloads(read("some.y4m"));
    const std::vector<std::string> all = y4mFramePayloads(read("all.y4m"));
    const std::vector<std::string> none = y4mFramePayloads(read("none.y4m"));
    ASSERT_EQ(some.size(), 25u);
    for (std::size_t i = 0; i < some.size(); ++i) {
        const bool listed = (i >= 3 && i <= 5) || i >= 20;
        EXPECT_TRUE(some[i] == (listed ? all[i] : none[i])) << i;
        EXPECT_NE(all[i], none[i]) << i;
    }
}

// Pixel formats the library takes go in straight from the decoded planes
// (NV12's interleaved chroma included): the frames are those of the pipe,
// where ffmpeg converts to planar 4:2:0 first. Others are converted with a
// notice, and an alpha plane is kept, or left out only while every pixel
// is opaque (AlphaIsLeftOutOnlyWhileEveryPixelIsOpaque).
TEST_F(MediaFilesTest, PixelFormatsAreTakenStraightOrConvertedWithANotice) {
    const CommandResult made = run(
        "ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -t 0.4 -pix_fmt nv12 -c:v rawvideo nv12.nut && "
        "ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -t 0.4 -pix_fmt yuv410p -c:v ffv1 410.mkv && "
        "ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -t 0.4 -pix_fmt yuva420p -c:v ffv1 alpha.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;

    const CommandResult nv12 = run("$ZIDIZAZ -q nv12.nut -o nv12.y4m && ffmpeg -v error -i nv12.nut -pix_fmt yuv420p "
                                   "-f yuv4mpegpipe - | $ZIDIZAZ -q -o pipe.y4m");
    ASSERT_EQ(nv12.status, 0) << nv12.stderrText;
    EXPECT_TRUE(y4mFramePayloads(read("nv12.y4m")) == y4mFramePayloads(read("pipe.y4m")));
    EXPECT_EQ(y4mFramePayloads(read("nv12.y4m")).size(), 10u);

    const CommandResult converted = run("$ZIDIZAZ 410.mkv -o 410-out.mkv");
    EXPECT_EQ(converted.status, 0) << converted.stderrText;
    EXPECT_TRUE(contains(converted.stderrText, "zidizaz: yuv410p is converted to yuv420p for the filter (libswscale)\n"))
        << converted.stderrText;

    const CommandResult opaque = run("$ZIDIZAZ alpha.mkv -o alpha-x264.mkv");
    EXPECT_EQ(opaque.status, 0) << opaque.stderrText;
    EXPECT_TRUE(contains(opaque.stderrText, "zidizaz: libx264 keeps no alpha plane: the frames go without it, as "
                                            "yuv420p, while every pixel is opaque\n"))
        << opaque.stderrText;
    const std::string alphaPlane = " -vf alphaextract -f md5 -";
    const CommandResult kept = run("$ZIDIZAZ -q alpha.mkv --codec ffv1 -o alpha-out.mkv && ffmpeg -v error -i alpha.mkv" +
                                   alphaPlane + " && ffmpeg -v error -i alpha-out.mkv" + alphaPlane);
    ASSERT_EQ(kept.status, 0) << kept.stderrText;
    const std::string sums = kept.stdoutText;
    ASSERT_EQ(std::count(sums.begin(), sums.end(), '\n'), 2) << sums;
    EXPECT_EQ(sums.substr(0, sums.find('\n')), sums.substr(sums.find('\n') + 1, sums.find('\n'))) << sums;
}

// --pixel-format hands the encoder the filtered frames converted to the
// format named, as libswscale converts them with the command's flags:
// H.264 of 4:2:2 or 10 bits made plain 4:2:0 8-bit (High profile, which
// players and browsers decode), range and matrix kept where the format
// holds them, a yuvj format making the range full, RGB made by the film's
// matrix and tagged RGB. Without the option the source's format stays; with
// it no notice is given.
TEST_F(MediaFilesTest, PixelFormatConvertsTheFilteredFrames) {
    const std::string source = "ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -t 0.4 -c:v libx264 "
                               "-preset ultrafast -crf 30 -colorspace bt709 -color_primaries bt709 -color_trc bt709 "
                               "-pix_fmt ";
    const CommandResult made = run(source + "yuv422p s422.mkv && " + source + "yuv422p10le s422-10.mkv && " + source +
                                   "yuvj422p s422-full.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    struct Case {
        const char* film;
        const char* codec;     // options of both runs, with and without --pixel-format
        const char* format;
        const char* probed;    // profile, pix_fmt, color_range and color_space of what is written
        const char* without;   // the same without --pixel-format
        const char* scale;     // how ffmpeg's scale filter makes the reference: ranges, matrix and format
    };
    const Case cases[] = {
        {"s422.mkv", "", "yuv420p", "High,yuv420p,tv,bt709", "High 4:2:2,yuv422p,tv,bt709",
         "in_range=tv:out_range=tv,format=yuv420p"},
        {"s422-10.mkv", "", "yuv420p", "High,yuv420p,tv,bt709", "High 4:2:2,yuv422p10le,tv,bt709",
         "in_range=tv:out_range=tv,format=yuv420p"},
        // (The decoder calls full-range 4:2:0 yuvj420p.)
        {"s422-full.mkv", "", "yuv420p", "High,yuvj420p,pc,bt709", "High 4:2:2,yuvj422p,pc,bt709",
         "in_range=pc:out_range=pc,format=yuv420p"},
        {"s422.mkv", "", "yuvj420p", "High,yuvj420p,pc,bt709", "High 4:2:2,yuv422p,tv,bt709",
         "in_range=tv:out_range=pc,format=yuvj420p"},
        // (Decoded as planar RGB.)
        {"s422.mkv", "--codec libx264rgb ", "bgr24", "High 4:4:4 Predictive,gbrp,pc,gbr",
         "High 4:4:4 Predictive,gbrp,pc,gbr", "in_range=tv:in_color_matrix=bt709,format=bgr24,format=gbrp"},
    };
    const std::string probe = "ffprobe -v error -select_streams v:0 -show_entries "
                              "stream=profile,pix_fmt,color_range,color_space -of csv=p=0 ";
    for (const Case& c : cases) {
        const std::string options = std::string(c.film) + " " + c.codec + "--pixel-format " + c.format;
        const CommandResult plain =
            run("$ZIDIZAZ -q " + std::string(c.film) + " " + c.codec + "-o plain.mkv && " + probe + "plain.mkv");
        ASSERT_EQ(plain.status, 0) << options << ": " << plain.stderrText;
        EXPECT_EQ(plain.stdoutText, std::string(c.without) + "\n") << options;
        const CommandResult converted =
            run("$ZIDIZAZ " + options + " -o converted.mkv && " + probe + "converted.mkv");
        ASSERT_EQ(converted.status, 0) << options << ": " << converted.stderrText;
        EXPECT_EQ(converted.stdoutText, std::string(c.probed) + "\n") << options;
        EXPECT_FALSE(contains(converted.stderrText, "converted")) << options << ": " << converted.stderrText;
        // Losslessly encoded, the frames are the filtered ones converted by
        // ffmpeg's scale filter with the same flags, ranges and matrix.
        const CommandResult frames = run(
            "$ZIDIZAZ -q " + std::string(c.film) + " -o filtered.y4m && $ZIDIZAZ -q " + options +
            " --crf 0 -o lossless.mkv && ffmpeg -v error -y -i lossless.mkv -f rawvideo lossless.raw && "
            "ffmpeg -v error -y -i filtered.y4m -vf scale=flags=bicubic+accurate_rnd+full_chroma_int:" + c.scale +
            " -f rawvideo reference.raw");
        ASSERT_EQ(frames.status, 0) << options << ": " << frames.stderrText;
        EXPECT_GE(read("lossless.raw").size(), 10u * 176 * 144 * 3 / 2) << options;
        EXPECT_TRUE(read("lossless.raw") == read("reference.raw")) << options;
    }
    // The encoder's own choice keeps the range too: FFV1 takes no yuvj422p,
    // and gets yuv422p of the same samples, tagged full range.
    const CommandResult ffv1 = run("$ZIDIZAZ s422-full.mkv --codec ffv1 -o full.mkv && $ZIDIZAZ -q s422-full.mkv "
                                   "-o full.y4m && ffmpeg -v error -y -i full.mkv -f yuv4mpegpipe back.y4m && " +
                                   probe + "full.mkv");
    ASSERT_EQ(ffv1.status, 0) << ffv1.stderrText;
    EXPECT_TRUE(contains(ffv1.stderrText, "ffv1 takes no yuvj422p: the filtered frames are converted to yuv422p"))
        << ffv1.stderrText;
    EXPECT_EQ(ffv1.stdoutText, "unknown,yuv422p,pc,bt709\n");
    EXPECT_EQ(y4mFramePayloads(read("back.y4m")).size(), 10u);
    EXPECT_TRUE(y4mFramePayloads(read("back.y4m")) == y4mFramePayloads(read("full.y4m")));
    // A format without alpha asked for leaves it out, said once, whatever
    // the pixels are.
    const CommandResult alpha = run(
        "ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -t 0.4 -vf \"format=yuva420p,geq=lum='lum(X,Y)':"
        "cb='cb(X,Y)':cr='cr(X,Y)':a=128\" -c:v ffv1 clear.mkv && $ZIDIZAZ clear.mkv --pixel-format yuv420p -o "
        "clear-out.mkv && " + probe + "clear-out.mkv");
    ASSERT_EQ(alpha.status, 0) << alpha.stderrText;
    EXPECT_TRUE(contains(alpha.stderrText, "zidizaz: --pixel-format yuv420p keeps no alpha plane: the frames go without it\n"))
        << alpha.stderrText;
    EXPECT_EQ(alpha.stdoutText, "High,yuv420p,tv,unknown\n");
}

// A variable frame rate survives: every frame keeps its own timestamp.
TEST_F(MediaFilesTest, VariableFrameRateKeepsEveryTimestamp) {
    // Two frames of every five dropped: steps of 40 and 120 ms.
    const CommandResult made = run("ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -t 2 "
                                   "-vf \"select='lt(mod(n\\,5)\\,3)'\" -fps_mode passthrough "
                                   "-c:v libx264 -preset ultrafast vfr.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    const std::string times = "ffprobe -v error -select_streams v:0 -show_entries frame=pts -of csv=p=0 ";
    const CommandResult result = run("$ZIDIZAZ -q vfr.mkv -o out.mkv && " + times + "vfr.mkv && echo - && " + times + "out.mkv");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const std::string& both = result.stdoutText;
    const std::size_t middle = both.find("-\n");
    ASSERT_NE(middle, std::string::npos);
    EXPECT_EQ(both.substr(middle + 2), both.substr(0, middle));
    EXPECT_GE(std::count(both.begin(), both.end(), '\n'), 2 * 30 + 1);
    EXPECT_TRUE(contains(both, "\n80\n200\n")) << both;
}

// Standard input and output: a stream in, a named container out with --format.
TEST_F(MediaFilesTest, StandardInputAndOutputTakeAnyContainer) {
    const CommandResult result =
        run("cat \"$CLIPS/mpeg2.ts\" | $ZIDIZAZ -q --format matroska > out.mkv && "
            "ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of csv=p=0 out.mkv && "
            "cat \"$CLIPS/mpeg2.ts\" | $ZIDIZAZ -q | head -c 10");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_EQ(result.stdoutText, "h264,25\nmp2,42\nYUV4MPEG2 ") << result.stdoutText;
}

// Two transport streams joined end to end (cat) start their clocks again
// halfway. The film is written whole into every container: all its frames,
// every packet of its sound, whose decoding times rise and go on from one
// packet to the next where the clock went back.
TEST_F(MediaFilesTest, JoinedFilmsKeepTheirSoundRising) {
    const CommandResult made =
        run(std::string(kSources) + "-t 1 -c:v libx264 -preset ultrafast -crf 40 -c:a mp2 part.ts && "
                                    "cat part.ts part.ts > joined.ts");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    const std::string payloads = " -map 0:a -c copy -f md5 -";
    const std::string inputPayloads = run("ffmpeg -v error -i joined.ts" + payloads).stdoutText;
    ASSERT_NE(inputPayloads, "");
    for (const char* extension : {".mkv", ".mp4", ".ts"}) {
        const std::string out = std::string("out") + extension;
        const CommandResult result = run("$ZIDIZAZ -q joined.ts -o " + out);
        // (The demuxer takes the video packet at the seam for damaged, as the
        // continuity counters start again too, which the command reports.)
        EXPECT_TRUE(result.status == 0 || result.status == 3) << out << ": " << result.stderrText;
        EXPECT_FALSE(contains(result.stderrText, "cannot")) << out << ": " << result.stderrText;
        const CommandResult frames = run("ffprobe -v error -count_frames -select_streams v:0 "
                                         "-show_entries stream=nb_read_frames -of csv=p=0 " + out);
        // (A transport stream lists its streams again under its program.)
        const std::vector<std::vector<double>> counted = numberRows(frames.stdoutText);
        ASSERT_FALSE(counted.empty()) << out << ": " << frames.stderrText;
        EXPECT_EQ(counted.front(), std::vector<double>{50}) << out;
        EXPECT_EQ(run("ffmpeg -v error -i " + out + payloads).stdoutText, inputPayloads) << out;
        const std::vector<std::vector<double>> packets = numberRows(
            run("ffprobe -v error -select_streams a -show_entries packet=dts_time,duration_time -of csv=p=0 " + out)
                .stdoutText);
        ASSERT_EQ(packets.size(), 84u) << out;
        for (std::size_t i = 1; i < packets.size(); ++i) {
            ASSERT_EQ(packets[i].size(), 2u) << out;
            // Matroska counts milliseconds.
            EXPECT_NEAR(packets[i][0] - packets[i - 1][0], packets[i - 1][1], 0.0011) << out << " packet " << i;
        }
        // And the pictures go on at their rate across the seam, beside it.
        const std::vector<std::vector<double>> shown = numberRows(
            run("ffprobe -v error -select_streams v -show_entries frame=best_effort_timestamp_time -of csv=p=0 " + out)
                .stdoutText);
        ASSERT_EQ(shown.size(), 50u) << out;
        for (std::size_t i = 1; i < shown.size(); ++i) {
            EXPECT_NEAR(shown[i][0] - shown[i - 1][0], 0.04, 0.0011) << out << " frame " << i;
        }
    }
}

// When the muxer refuses a packet the message says why, in its own words.
// (An MP4 track cannot step over 13 hours from one packet to the next.)
TEST_F(MediaFilesTest, AMuxerRefusalGivesTheMuxersReason) {
    const CommandResult made = run(
        std::string(kSources) + "-t 1 -c:v libx264 -preset ultrafast -crf 40 -c:a mp2 part.ts && "
                                "ffmpeg -v error -i part.ts -c copy -output_ts_offset 50000 later.ts && "
                                "cat part.ts later.ts > jump.ts");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    const CommandResult result = run("$ZIDIZAZ -q jump.ts -o out.mp4");
    EXPECT_EQ(result.status, 1) << result.stderrText;
    EXPECT_TRUE(contains(result.stderrText, "zidizaz: cannot write 'out.mp4': ")) << result.stderrText;
    EXPECT_TRUE(contains(result.stderrText, " (mp4: ")) << result.stderrText;
    EXPECT_FALSE(fileExists(file("out.mp4")));
}

// Fonts attached to a Matroska film (for its subtitles) go into a Matroska
// output as they were, names, types and bytes; a container that has no
// place for them leaves them out with a notice, which -q silences.
TEST_F(MediaFilesTest, AttachmentsAreCopiedWhereTheyCanGo) {
    std::string fontBytes;
    for (int i = 0; i < 3000; ++i) fontBytes += static_cast<char>(i * 7 % 251);
    write("a.ttf", fontBytes);
    write("b.otf", fontBytes.substr(1000) + "OTTO");
    const CommandResult made =
        run(std::string(kSources) + "-t 1 -c:v mpeg2video -q:v 20 -c:a ac3 -attach a.ttf -attach b.otf "
                                    "-metadata:s:t:0 mimetype=application/x-truetype-font "
                                    "-metadata:s:t:1 mimetype=application/vnd.ms-opentype fonts.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    const std::string attachments =
        "ffprobe -v error -select_streams t -show_entries stream=index,codec_name:stream_tags=filename,mimetype "
        "-of csv=p=0 ";
    const std::string listed = run(attachments + "fonts.mkv").stdoutText;
    ASSERT_EQ(listed, "2,ttf,a.ttf,application/x-truetype-font\n3,otf,b.otf,application/vnd.ms-opentype\n");

    struct Case {
        const char* extension;
        bool kept;
    };
    for (const Case& c : {Case{".mkv", true}, Case{".ts", false}, Case{".mp4", false}}) {
        const std::string out = std::string("out") + c.extension;
        const CommandResult result = run("$ZIDIZAZ fonts.mkv -o " + out);
        ASSERT_EQ(result.status, 0) << out << ": " << result.stderrText;
        const std::string notice = std::string("zidizaz: the attachments 'a.ttf' (stream 2), 'b.otf' (stream 3) are "
                                               "left out: a ") + c.extension + " file holds no attachments (.mkv does)\n";
        EXPECT_EQ(contains(result.stderrText, notice), !c.kept) << out << ": " << result.stderrText;
        if (c.kept) EXPECT_FALSE(contains(result.stderrText, "left out")) << out << ": " << result.stderrText;
        const CommandResult streams = run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + out);
        EXPECT_EQ(contains(streams.stdoutText, "attachment"), c.kept) << out << ": " << streams.stdoutText;
        EXPECT_FALSE(contains(streams.stdoutText, "data")) << out << ": " << streams.stdoutText;
        if (c.kept) {
            EXPECT_EQ(run(attachments + out).stdoutText, listed);
            const CommandResult dumped = run("ffmpeg -v error -dump_attachment:t:0 back-a.ttf -dump_attachment:t:1 "
                                             "back-b.otf -i " + out + " -f null -");
            EXPECT_EQ(dumped.status, 0) << dumped.stderrText;
            EXPECT_TRUE(read("back-a.ttf") == read("a.ttf"));
            EXPECT_TRUE(read("back-b.otf") == read("b.otf"));
        }
        const CommandResult quiet = run("$ZIDIZAZ -q fonts.mkv -o quiet" + std::string(c.extension));
        EXPECT_EQ(quiet.status, 0) << quiet.stderrText;
        EXPECT_EQ(quiet.stderrText, "") << out;
    }
}

// A picture format with alpha (RGBA, a GIF's, a palette's) goes to an
// output that keeps none without it, while every pixel is opaque: the
// frames are those of the same film without alpha through the pipe. The
// first frame with a pixel that is not (one, in a corner, late in the film)
// stops the run, saying what keeps it, and leaves no file. A palette is
// converted as the same colours in RGB are.
TEST_F(MediaFilesTest, AlphaIsLeftOutOnlyWhileEveryPixelIsOpaque) {
    const std::string source = "ffmpeg -v error -y -f lavfi -t 0.4 -i testsrc2=size=96x64:rate=25 ";
    // Only the pixel at the bottom right, from frame N on, not quite opaque.
    const auto cornerFrom = [](int frame, int opaque) {
        return "'if(gte(N," + std::to_string(frame) + ")*eq(X,W-1)*eq(Y,H-1)," + std::to_string(opaque - 1) + "," +
               std::to_string(opaque) + ")'";
    };
    const CommandResult made = run(
        source + "opaque.gif && " + source + "-pix_fmt pal8 -c:v rawvideo palette.nut && " +
        "ffmpeg -v error -i palette.nut -pix_fmt rgb24 -c:v rawvideo rgb.nut && " + source +
        "-pix_fmt yuva444p10le -c:v ffv1 opaque10.mkv && " + source +
        "-vf \"format=yuva420p,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a=" + cornerFrom(5, 255) +
        "\" -c:v ffv1 corner.mkv && " + source +
        "-vf \"format=yuva444p10le,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a=" + cornerFrom(7, 1023) +
        "\" -c:v ffv1 corner10.mkv && " + source +
        "-vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255*gte(X,20)',split[a][b];"
        "[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse=alpha_threshold=128\" clear.gif");
    ASSERT_EQ(made.status, 0) << made.stderrText;

    struct Case {
        const char* film;
        const char* output;
        int status;
        const char* said;
        const char* reference;  // for a YUV4MPEG2 output: what makes ref.y4m, which it must equal
    };
    const Case cases[] = {
        {"opaque.gif", "out.y4m", 0, "YUV4MPEG2 keeps no alpha plane: the frames go without it, as yuv444p",
         "ffmpeg -v error -i opaque.gif -pix_fmt rgb24 -c:v rawvideo gif-rgb.nut && $ZIDIZAZ -q gif-rgb.nut -o ref.y4m"},
        {"palette.nut", "out.y4m", 0, "YUV4MPEG2 keeps no alpha plane: the frames go without it, as yuv444p",
         "$ZIDIZAZ -q rgb.nut -o ref.y4m"},
        {"palette.nut", "out.mkv", 0, "libx264 keeps no alpha plane: the frames go without it, as yuv444p", nullptr},
        {"opaque10.mkv", "out.y4m", 0, "the frames go without it, as yuv444p10le",
         "ffmpeg -v error -i opaque10.mkv -pix_fmt yuv444p10le -strict -1 -f yuv4mpegpipe - | $ZIDIZAZ -q -o ref.y4m"},
        {"opaque10.mkv", "out.mkv", 0, "libx264 keeps no alpha plane: the frames go without it, as yuv444p10le", nullptr},
        {"corner.mkv", "out.mkv", 1,
         "zidizaz: frame 5 of 'corner.mkv' has pixels that are not opaque, and libx264 keeps no alpha plane; --codec "
         "ffv1 in .mkv (or libvpx-vp9 in .webm) keeps it\n",
         nullptr},
        {"corner10.mkv", "out.y4m", 1,
         "frame 7 of 'corner10.mkv' has pixels that are not opaque, and YUV4MPEG2 output keeps no alpha plane", nullptr},
        {"clear.gif", "out.mp4", 1, "frame 0 of 'clear.gif' has pixels that are not opaque", nullptr},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.film) + " -> " + c.output;
        const CommandResult result = run("rm -f out.*; $ZIDIZAZ " + std::string(c.film) + " -o " + c.output);
        EXPECT_EQ(result.status, c.status) << what << ": " << result.stderrText;
        EXPECT_TRUE(contains(result.stderrText, c.said)) << what << ": " << result.stderrText;
        EXPECT_EQ(fileExists(file(c.output)), c.status == 0) << what;
        if (c.reference != nullptr) {
            const CommandResult reference = run(c.reference);
            ASSERT_EQ(reference.status, 0) << what << ": " << reference.stderrText;
            const std::vector<std::string> frames = y4mFramePayloads(read(c.output));
            EXPECT_EQ(frames.size(), 10u) << what;
            EXPECT_TRUE(frames == y4mFramePayloads(read("ref.y4m"))) << what;
        }
    }
    // What keeps the alpha keeps it as it is.
    const std::string alphaPlane = " -vf alphaextract -f md5 -";
    const CommandResult kept = run("$ZIDIZAZ -q clear.gif --codec ffv1 -o kept.mkv && ffmpeg -v error -i clear.gif" +
                                   alphaPlane + " && ffmpeg -v error -i kept.mkv" + alphaPlane);
    ASSERT_EQ(kept.status, 0) << kept.stderrText;
    const std::string sums = kept.stdoutText;
    ASSERT_EQ(std::count(sums.begin(), sums.end(), '\n'), 2) << sums;
    EXPECT_EQ(sums.substr(0, sums.find('\n')), sums.substr(sums.find('\n') + 1, sums.find('\n'))) << sums;
}

// A film tagged with its colours keeps all three tags, primaries, transfer
// and matrix, in each kind of container (and so in the stream itself, where
// a transport stream has nowhere else for them).
TEST_F(MediaFilesTest, ColourTagsSurviveInEveryContainer) {
    const CommandResult made = run(std::string(kSources) +
                                   "-t 1 -c:v libx264 -preset ultrafast -crf 40 -color_primaries bt709 -color_trc bt709 "
                                   "-colorspace bt709 -c:a aac tagged.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    const std::string probe = "ffprobe -v error -select_streams v:0 -show_entries "
                              "stream=color_primaries,color_transfer,color_space -of default=nw=1 ";
    const std::string tags = "color_space=bt709\ncolor_transfer=bt709\ncolor_primaries=bt709\n";
    ASSERT_EQ(run(probe + "tagged.mkv").stdoutText, tags);
    for (const char* extension : {".mkv", ".mp4", ".ts"}) {
        const std::string out = std::string("out") + extension;
        const CommandResult result = run("$ZIDIZAZ -q tagged.mkv -o " + out);
        ASSERT_EQ(result.status, 0) << out << ": " << result.stderrText;
        // (A transport stream lists its streams again under its program.)
        const std::string said = run(probe + out).stdoutText;
        EXPECT_EQ(said.substr(0, tags.size()), tags) << out;
    }
}

// DV's 4:1:1 as it is: an NTSC camcorder's film (dvvideo, yuv411p) is
// filtered without a conversion, its frames those of the YUV4MPEG2 pipe
// (C411) at every level; then it is written as yuv411p where the encoder
// takes it, and for libx264, which takes no 4:1:1, converted for the
// encoder with a one-line notice.
class DvFilmTest : public CommandFixture {
protected:
    static void SetUpTestSuite() {
        const test::SuiteSetup::Recording recording(setup_);
        films_ = std::make_unique<ScratchDirectory>();
        const CommandResult made = runShell(
            "set -o pipefail; ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 0.3 "
            "-pix_fmt yuv411p -c:v dvvideo dv.avi && "
            "ffmpeg -v error -i dv.avi -f yuv4mpegpipe - | $ZIDIZAZ -q --isa reference > pipe.y4m",
            films_->path());
        ASSERT_EQ(made.status, 0) << "ffmpeg (scripts/install-cli-deps.sh): " << made.stderrText;
        pipeFrames_ = y4mFramePayloads(readFile(films_->file("pipe.y4m")));
        ASSERT_EQ(pipeFrames_.size(), 9u);
    }
    static void TearDownTestSuite() { films_.reset(); }
    void SetUp() override { setup_.failIfBroken(); }

    CommandResult run(const std::string& command) {
        return CommandFixture::run("DV=" + shellQuote(films_->file("dv.avi")) + "; " + command);
    }
    // The pixel format and codec of the first video stream of `name`.
    std::string videoFormat(const std::string& name) {
        return run("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,pix_fmt -of csv=p=0 " + name)
            .stdoutText;
    }

    static std::unique_ptr<ScratchDirectory> films_;
    static std::vector<std::string> pipeFrames_;
    static test::SuiteSetup setup_;
};

test::SuiteSetup DvFilmTest::setup_;
std::unique_ptr<ScratchDirectory> DvFilmTest::films_;
std::vector<std::string> DvFilmTest::pipeFrames_;

class DvFilmAtLevelTest : public DvFilmTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DvFilmAtLevelTest, IsFilteredAsItIs) {
    zidizaz_isa isa = ZIDIZAZ_ISA_BEST;
    ASSERT_EQ(zidizaz_isa_from_name(GetParam(), &isa), ZIDIZAZ_OK);
    if (isa > zidizaz_best_isa()) GTEST_SKIP() << GetParam() << ": not on this machine";
    const CommandResult result = run(std::string("$ZIDIZAZ --isa ") + GetParam() + " \"$DV\" -o out.y4m");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_FALSE(contains(result.stderrText, "converted")) << result.stderrText;
    const std::string output = read("out.y4m");
    EXPECT_TRUE(contains(output.substr(0, output.find('\n')), " C411")) << output.substr(0, output.find('\n'));
    EXPECT_TRUE(y4mFramePayloads(output) == pipeFrames_);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, DvFilmAtLevelTest, ::testing::Values("reference", "sse2", "avx2", "avx512"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(DvFilmTest, IsWrittenAsYuv411pWhereTheEncoderTakesIt) {
    struct Case {
        const char* options;
        const char* output;
        const char* format;  // what ffprobe says of the written video
        const char* notice;  // nullptr: none about pixel formats
        bool lossless;       // decodes back to the pipe's frames
    };
    const Case cases[] = {
        {"--codec ffv1", "out.mkv", "ffv1,yuv411p", nullptr, true},
        {"--codec dvvideo", "out.avi", "dvvideo,yuv411p", nullptr, false},
        {"", "x264.mkv", "h264,yuv422p",
         "zidizaz: libx264 takes no yuv411p: the filtered frames are converted to yuv422p for it\n", false},
    };
    for (const Case& c : cases) {
        const CommandResult result = run(std::string("$ZIDIZAZ \"$DV\" ") + c.options + " -o " + c.output);
        ASSERT_EQ(result.status, 0) << c.output << ": " << result.stderrText;
        EXPECT_EQ(videoFormat(c.output), std::string(c.format) + "\n") << c.output;
        EXPECT_FALSE(contains(result.stderrText, "for the filter")) << result.stderrText;
        if (c.notice != nullptr) {
            EXPECT_TRUE(contains(result.stderrText, c.notice)) << result.stderrText;
        } else {
            EXPECT_FALSE(contains(result.stderrText, "takes no")) << c.output << ": " << result.stderrText;
        }
        if (!c.lossless) continue;
        const CommandResult decoded = run(std::string("ffmpeg -v error -i ") + c.output + " -f yuv4mpegpipe back.y4m");
        ASSERT_EQ(decoded.status, 0) << decoded.stderrText;
        EXPECT_TRUE(y4mFramePayloads(read("back.y4m")) == pipeFrames_) << c.output;
    }
}

}  // namespace
}  // namespace zidizaz::cli::testing
