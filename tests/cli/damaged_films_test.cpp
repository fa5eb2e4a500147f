// SPDX-License-Identifier: BSD-2-Clause
// Films as they come off old discs and broken transfers: pictures that
// change size, packets cut off or damaged. Whatever comes out must be the
// same in every run and with any thread count, what the command cannot
// filter must be refused by the filter, the snapshot and the tuner alike,
// and a film cut short must say so, while a whole one must not.

#include <algorithm>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "test_streams.h"

namespace zidizaz::cli::testing {
namespace {

class DamagedFilmsTest : public CommandFixture {};

// Raw streams joined with cat, so that the pictures change size in the
// middle: each must be refused where its first picture of the new size
// comes, by the filter (whatever it writes), the snapshot and the tuner,
// and leave nothing behind.
TEST_F(DamagedFilmsTest, PicturesOfAnotherSizeAreRefusedEverywhere) {
    struct Film {
        const char* name;
        const char* make;  // ffmpeg's options for both halves, between the source and the file
        const char* first;
        const char* second;
        const char* message;
    };
    const Film films[] = {
        {"smaller.h264", "-c:v libx264 -preset ultrafast -f h264", "64x64", "32x32",
         "frame 25 (at 0:01.000) of 'smaller.h264' is 32x32 where the film began 64x64; a film that changes its size "
         "cannot be filtered as one stream"},
        {"larger.h264", "-c:v libx264 -preset ultrafast -f h264", "32x32", "64x64", "is 64x64 where the film began 32x32"},
        {"smaller.m2v", "-c:v mpeg2video -f mpeg2video", "64x64", "32x32", "is 32x32 where the film began 64x64"},
        // Beyond the side limit, which the header (64x64) does not show.
        {"wide.mjpeg", "-c:v mjpeg -f mjpeg -strict -1", "64x64", "40000x8",
         "is 40000x8, larger than the 67108864 pixels (16384 a side) a frame may have"},
    };
    for (const Film& film : films) {
        const CommandResult made = run(std::string("for size in ") + film.first + " " + film.second +
                                       "; do ffmpeg -v error -y -f lavfi -i testsrc2=size=$size:rate=25 -t 1 " +
                                       film.make + " half-$size; done; cat half-" + film.first + " half-" +
                                       film.second + " > " + film.name + "; rm half-*");
        ASSERT_EQ(made.status, 0) << film.name << ": " << made.stderrText;
        const std::vector<std::string> before = dir_.entries();
        for (const std::string& form : {"% -o out.mkv", "% -o out.y4m", "snapshot % --frame 30 -o out.png"}) {
            const std::string command = form.substr(0, form.find('%')) + film.name + form.substr(form.find('%') + 1);
            const CommandResult result = run("$ZIDIZAZ " + command);
            EXPECT_EQ(result.status, 1) << command << ": " << result.stderrText;
            EXPECT_TRUE(contains(result.stderrText, film.message)) << command << ": " << result.stderrText;
            EXPECT_EQ(dir_.entries(), before) << command;
        }
        // The tuner answers such a frame with the message and goes on serving.
        // (Its address is waited for whole: the file may be read while it is written.)
        const std::string ask =
            "{ printf 'GET /%s/api/figures?frame=%s HTTP/1.1\\r\\nHost: %s\\r\\nConnection: close\\r\\n\\r\\n' "
            "\"$token\" \"$1\" \"$host\" >&3; cat <&3; } 3<>\"/dev/tcp/127.0.0.1/$port\"";
        const CommandResult tuned = run(
            "set -m; $ZIDIZAZ tune " + std::string(film.name) + " --no-open > printed 2> errors & pid=$!; "
            "for i in $(seq 400); do grep -qs 'http://127[.]0[.]0[.]1:[0-9]*/[0-9a-f]*/$' printed && break; sleep 0.05; done; "
            "url=$(grep -o 'http://[^ ]*' printed); host=$(echo \"$url\" | cut -d/ -f3); "
            "port=${host#*:}; token=$(echo \"$url\" | cut -d/ -f4); "
            "ask() { " + ask + "; }; ask 30; echo; ask 0 | head -1; "
            "kill -TERM $pid; wait $pid; echo \"status $?\"; rm -f printed errors");
        EXPECT_TRUE(contains(tuned.stdoutText, "HTTP/1.1 500")) << film.name << ": " << tuned.stdoutText;
        EXPECT_TRUE(contains(tuned.stdoutText, film.message)) << film.name << ": " << tuned.stdoutText;
        EXPECT_TRUE(contains(tuned.stdoutText, "HTTP/1.1 200 OK")) << film.name << ": " << tuned.stdoutText;
        EXPECT_TRUE(contains(tuned.stdoutText, "status 0")) << film.name << ": " << tuned.stdoutText;
        // The frames before the change are the film's.
        const CommandResult early = run("$ZIDIZAZ snapshot " + std::string(film.name) + " --frame 3 -o early.png");
        EXPECT_EQ(early.status, 0) << film.name << ": " << early.stderrText;
        run("rm -f early.png");
    }
}

// Cut short anywhere, every container says where, writes the whole frames
// before the cut only and exits 3; a whole film, whatever its header counts
// ahead, does not.
TEST_F(DamagedFilmsTest, AFilmCutShortSaysWhereAndAWholeOneDoesNot) {
    struct Film {
        const char* name;
        const char* make;
    };
    const Film films[] = {
        {"ffv1.nut", "-c:v ffv1 -pix_fmt yuv420p10le -c:a flac"},
        {"flv1.flv", "-c:v flv1 -c:a mp3 -ar 44100"},
        {"mpeg4.avi", "-c:v mpeg4 -c:a mp3"},
        {"dv.avi", "-s 720x576 -pix_fmt yuv420p -c:v dvvideo -c:a pcm_s16le"},
        {"mpeg2.ts", "-c:v mpeg2video -c:a mp2"},
    };
    for (const Film& film : films) {
        const CommandResult made =
            run("ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=sample_rate=48000 -t 8 " +
                std::string(film.make) + " " + film.name);
        ASSERT_EQ(made.status, 0) << film.name << ": " << made.stderrText;
        const CommandResult whole = run("$ZIDIZAZ -q " + std::string(film.name) + " -o whole.y4m");
        EXPECT_EQ(whole.status, 0) << film.name << ": " << whole.stderrText;
        EXPECT_EQ(y4mFramePayloads(read("whole.y4m")).size(), 200u) << film.name;
        const std::vector<std::string> wholeFrames = y4mFramePayloads(read("whole.y4m"));
        for (const int percent : {30, 73}) {
            const std::string cut = "cut-" + std::to_string(percent) + "-" + film.name;
            const CommandResult result =
                run("head -c $(( $(stat -c %s " + std::string(film.name) + ") * " + std::to_string(percent) +
                    " / 100 )) " + film.name + " > " + cut + " && $ZIDIZAZ -q " + cut + " -o cut.y4m");
            EXPECT_EQ(result.status, 3) << cut << ": " << result.stderrText;
            const std::string said = "warning: '" + cut + "' ends inside frame ";
            ASSERT_TRUE(contains(result.stderrText, said)) << cut << ": " << result.stderrText;
            const std::size_t at = result.stderrText.find(said) + said.size();
            const std::size_t frames = std::stoul(result.stderrText.substr(at));
            EXPECT_TRUE(contains(result.stderrText.substr(at), " (at 0:0")) << cut << ": " << result.stderrText;
            // Every frame written is one of the whole film's, the last too.
            const std::vector<std::string> written = y4mFramePayloads(read("cut.y4m"));
            EXPECT_EQ(written.size(), frames) << cut;
            EXPECT_TRUE(std::equal(written.begin(), written.end(), wholeFrames.begin())) << cut;
        }
    }
    // A film that cannot be read from a pipe is no film cut short.
    const CommandResult pipe = run(
        "ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=25 -t 4 -c:v libx264 -preset ultrafast -crf 10 end.mp4 "
        "&& cat end.mp4 | $ZIDIZAZ - -o out.mkv");
    EXPECT_EQ(pipe.status, 1) << pipe.stderrText;
    EXPECT_TRUE(contains(pipe.stderrText, "zidizaz: standard input is an MP4 or QuickTime file with its index after its "
                                          "frames, which can be read from a file but not from a pipe"))
        << pipe.stderrText;
}

// The decoder conceals damage as the frames around it allow: decoded on
// several threads, that would change from run to run and with the thread
// count. The frames must be the same every time.
TEST_F(DamagedFilmsTest, ADamagedFilmGivesTheSameFramesInEveryRunAndWithAnyThreads) {
    for (const char* make : {"-c:v mpeg2video -q:v 12 -g 10 -bf 2 damaged.ts", "-c:v mpeg4 -q:v 8 -g 10 -bf 2 damaged.avi",
                             "-c:v libx264 -preset ultrafast -g 10 -bf 3 damaged.mkv"}) {
        const std::string name = std::string(make).substr(std::string(make).rfind(' ') + 1);
        const CommandResult made = run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 4 " +
                                       std::string(make).replace(std::string(make).rfind(' ') + 1, name.size(), "whole-" + name) +
                                       " && ffmpeg -v error -y -i whole-" + name + " -c copy -bsf:v noise=amount=300 " + name);
        ASSERT_EQ(made.status, 0) << name << ": " << made.stderrText;
        std::string first;
        for (const char* threads : {"", "--threads 1", "--threads 8", ""}) {
            const CommandResult result = run("$ZIDIZAZ -q " + std::string(threads) + " " + name + " -o out.y4m");
            EXPECT_EQ(result.status, 3) << name << ": " << result.stderrText;
            const std::string frames = read("out.y4m");
            if (first.empty()) first = frames;
            EXPECT_TRUE(frames == first) << name << " " << threads;
        }
    }
}

// A title too long for a transport stream's service name (which shares 252
// bytes with the provider's) is cut to fit, at a character, with a notice,
// instead of "Cannot allocate memory" and no film.
TEST_F(DamagedFilmsTest, ATitleTooLongForATransportStreamIsCutToFit) {
    const CommandResult made = run(
        "printf ';FFMETADATA1\\ntitle=' > meta.txt && for i in $(seq 100000); do printf '\\303\\251t\\303\\251 '; done >> meta.txt"
        " && ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -i meta.txt -map 0 -map_metadata 1 -t 1 "
        "-c:v mpeg2video long.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    const CommandResult result = run("$ZIDIZAZ long.mkv -o out.ts");
    EXPECT_EQ(result.status, 0) << result.stderrText;
    // Beside the muxer's own name for the provider, "FFmpeg".
    EXPECT_TRUE(contains(result.stderrText, "zidizaz: the title is 600000 bytes long, more than a .ts file names its "
                                            "service by: it is cut to its first 243\n"))
        << result.stderrText;
    const CommandResult probe = run("ffprobe -v error -show_entries program_tags=service_name -of csv=p=0 out.ts");
    EXPECT_EQ(probe.stdoutText.substr(0, 9), "\u00e9t\u00e9 \u00e9t") << probe.stdoutText.substr(0, 300);
    EXPECT_EQ(probe.stdoutText.substr(243), ",\n") << probe.stdoutText.substr(0, 300);
}

}  // namespace
}  // namespace zidizaz::cli::testing
