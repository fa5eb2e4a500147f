// SPDX-License-Identifier: BSD-2-Clause
// `zidizaz tune` as a user starts it: what it refuses before it serves
// anything, with the filter command's own messages for a bad clip, and what
// it prints when it serves.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/cli/command_runner.h"
#include "tests/sanitizer_build.h"
#include "tune/reproducing_command.h"

namespace zidizaz::tune {
namespace {

using cli::testing::CommandResult;
using cli::testing::runShell;
using cli::testing::ScratchDirectory;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TuneCommandTest : public ::testing::Test {
protected:
    CommandResult run(const std::string& command) { return runShell(command, dir_.path()); }
    ScratchDirectory dir_;
};

// A 4x4 4:2:0 clip of grey frames; 24 bytes of picture a frame.
const std::string kHeader = "YUV4MPEG2 W4 H4 C420jpeg\n";
const std::string kFrame = "FRAME\n" + std::string(24, '\x80');
// The same frame written by the shell (appended to @, the clip named).
const std::string kFrameShell = "printf 'FRAME\\n' >> @; head -c 24 /dev/zero | tr '\\0' '\\200' >> @";

TEST_F(TuneCommandTest, ABadClipIsRefusedAtStartWithTheFilterCommandsMessage) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* part;
        // The filter command keeps the whole frames before a cut and only
        // warns; the tune page refuses such a clip with the same words.
        bool filterWarns = false;
    };
    const Case cases[] = {
#ifdef ZIDIZAZ_HAVE_LIBAV
        {"no video", "neither a stream nor a film\n", "is no video file"},
#else
        {"no YUV4MPEG2", "\x89PNG\r\n\x1a\n", "is not a YUV4MPEG2 stream"},
#endif
        {"empty", "", "is empty"},
        {"a bad header field", "YUV4MPEG2 W4 H0\n" + kFrame, "H"},
        {"truncated", kHeader + kFrame + "FRAME\n" + std::string(10, '\x80'), "frame 1 is truncated", true},
        {"cut inside a frame header", kHeader + kFrame + "FRA", "frame 1 (byte offset", true},
        {"a damaged frame header", kHeader + kFrame + "FRAMX\n" + std::string(24, '\x80'), "expected a \"FRAME\" header"},
    };
    for (const Case& c : cases) {
        cli::testing::writeFile(dir_.file("in.y4m"), c.bytes);
        const CommandResult tune = run("$ZIDIZAZ tune in.y4m --no-open");
        const CommandResult filter = run("$ZIDIZAZ -q in.y4m -o out.y4m");
        EXPECT_EQ(tune.status, 1) << c.name;
        EXPECT_TRUE(contains(tune.stderrText, c.part)) << c.name << ": " << tune.stderrText;
        if (c.filterWarns) {
            const std::string reason = tune.stderrText.substr(0, tune.stderrText.size() - 1);  // without "\n"
            EXPECT_TRUE(contains(filter.stderrText, "warning: " + reason.substr(reason.find(' ') + 1)))
                << c.name << ": " << filter.stderrText;
        } else {
            EXPECT_EQ(tune.stderrText, filter.stderrText) << c.name;
        }
        EXPECT_EQ(tune.stdoutText, "") << c.name;
    }
}

TEST_F(TuneCommandTest, WhatCannotBeTunedIsRefusedBeforeServing) {
    cli::testing::writeFile(dir_.file("in.y4m"), kHeader + kFrame + kFrame);
    cli::testing::writeFile(dir_.file("none.y4m"), kHeader);
    struct Case {
        const char* command;
        int status;
        const char* part;
    };
    const Case cases[] = {
        {"$ZIDIZAZ tune --no-open < in.y4m", 2, "tune needs a file (it reads the frames in any order"},
        {"$ZIDIZAZ tune - --no-open < in.y4m", 2, "tune needs a file"},
        {"cat in.y4m | $ZIDIZAZ tune /dev/stdin --no-open", 2, "is no regular file"},
        {"$ZIDIZAZ tune none.y4m --no-open", 1, "'none.y4m' has no frames"},
        {"$ZIDIZAZ tune in.y4m --frame 2 --no-open", 1, "--frame 2: 'in.y4m' has only 2 frames"},
        {"$ZIDIZAZ tune missing.y4m --no-open", 1, "cannot open input 'missing.y4m'"},
        {"$ZIDIZAZ tune in.y4m -o out.y4m", 2, "-o does not apply to tune"},
        {"$ZIDIZAZ tune in.y4m --raw-yc 4x4", 2, "--raw-yc does not apply to tune"},
        {"$ZIDIZAZ tune in.y4m --frames 1", 2, "--frames does not apply to tune"},
        {"$ZIDIZAZ tune in.y4m --port 0", 2, "--port: 0 is outside 1 to 65535"},
        {"$ZIDIZAZ tune in.y4m --port http", 2, "--port: 'http' is not a whole number"},
        {"$ZIDIZAZ tune in.y4m --threshold 201", 2, "--threshold: 201 is outside -1 to 200"},
        {"$ZIDIZAZ in.y4m --port 8000", 2, "--port belongs to tune"},
        {"$ZIDIZAZ in.y4m --no-open", 2, "--no-open belongs to tune"},
    };
    for (const Case& c : cases) {
        const CommandResult result = run(c.command);
        EXPECT_EQ(result.status, c.status) << c.command << ": " << result.stderrText;
        EXPECT_TRUE(contains(result.stderrText, c.part)) << c.command << ": " << result.stderrText;
    }
}

// The command line the page shows is pasted into a shell as it stands, so
// awkward file names must come out as the one file each names.
TEST_F(TuneCommandTest, TheShownCommandLineWritesBesideTheClipWhateverItsName) {
    ASSERT_EQ(::mkdir(dir_.file("dir.v2").c_str(), 0755), 0);
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"clip.y4m", "clip-filtered.y4m"},
        {"my clip.y4m", "my clip-filtered.y4m"},
        {"it's $HOME `true` *.y4m", "it's $HOME `true` *-filtered.y4m"},
        {"-dash.y4m", "-dash-filtered.y4m"},
        {"noext", "noext-filtered.y4m"},
        {".hidden", ".hidden-filtered.y4m"},
        {"dir.v2/clip", "dir.v2/clip-filtered.y4m"},
        {"dir.v2/.clip", "dir.v2/.clip-filtered.y4m"},
    };
    for (const Case& c : cases) {
        cli::testing::writeFile(dir_.file(c.input), kHeader + kFrame);
        zidizaz_settings controls = defaultSettings();
        controls.threshold = 80;
        ClipDescription clip;
        clip.path = c.input;
        const std::string command = reproducingCommand(clip, controls);
        ASSERT_EQ(command.rfind("zidizaz --strength 50 --threshold 80 --mode 0 ", 0), 0u) << command;
        const CommandResult result = run("\"$ZIDIZAZ\" -q " + command.substr(std::string("zidizaz ").size()));
        EXPECT_EQ(result.status, 0) << command << ": " << result.stderrText;
        EXPECT_EQ(::access(dir_.file(c.output).c_str(), F_OK), 0) << command;
        ::unlink(dir_.file(c.output).c_str());
    }
}

// `zidizaz tune INPUT OPTIONS` started, asked for `target` (a path below
// the printed address) once it prints it, then sent `signal`: prints the
// answer, "status N" and what the command printed. The file it prints to
// is removed first: the loop that waits for the address may read it before
// the started command has emptied it, and would find the address of the
// command before; and the address is waited for whole.
std::string serveAskAndStop(const std::string& options, const std::string& target, const std::string& signal,
                            const std::string& input = "in.y4m") {
    return "set -m; rm -f printed; $ZIDIZAZ tune " + input + " --no-open " + options + " > printed & pid=$!; "
           "for i in $(seq 200); do grep -qs 'http://127[.]0[.]0[.]1:[0-9]*/[0-9a-f]*/$' printed && break; sleep 0.05; done; "
           "url=$(grep -o 'http://[^ ]*' printed); "
           "exec 3<>/dev/tcp/127.0.0.1/$(echo \"$url\" | cut -d: -f3 | cut -d/ -f1); "
           "printf 'GET %s" + target + " HTTP/1.1\\r\\nHost: %s\\r\\nConnection: close\\r\\n\\r\\n' "
           "\"/$(echo \"$url\" | cut -d/ -f4)/\" \"$(echo \"$url\" | cut -d/ -f3)\" >&3; cat <&3; "
           "kill -" + signal + " $pid; wait $pid; echo \"status $?\"; cat printed";
}

TEST_F(TuneCommandTest, PrintsItsLoopbackAddressAndStopsOnSigterm) {
    cli::testing::writeFile(dir_.file("in.y4m"), kHeader + kFrame);
    const CommandResult result = run(serveAskAndStop("--threshold 70 --frame 0", "api/clip", "TERM"));
    EXPECT_TRUE(contains(result.stdoutText, "HTTP/1.1 200 OK")) << result.stdoutText << result.stderrText;
    EXPECT_TRUE(contains(result.stdoutText, "\"start\":{\"frame\":0,\"controls\":{\"strength\":50,\"threshold\":70"))
        << result.stdoutText;
    EXPECT_TRUE(contains(result.stdoutText, "status 0")) << result.stdoutText;
    EXPECT_TRUE(contains(result.stdoutText, "zidizaz tune: in.y4m (4x4, 1 frame)")) << result.stdoutText;
    EXPECT_TRUE(contains(result.stdoutText, "  http://127.0.0.1:")) << result.stdoutText;
}

// Old films: the page draws the picture as wide as it is shown (the shape
// of its pixels, from the stream or the first picture as the filter command
// writes it), and says, as the command does, when its frames are interlaced;
// a DV film's decoder marks that only on the pictures it decodes.
TEST_F(TuneCommandTest, TheClipCarriesThePixelShapeAndTheFieldsAsTheCommandTakesThem) {
    struct Case {
        const char* name;
        std::string make;             // a shell command that writes the clip `name`
        std::string sampleAspect;     // "" for the first picture's, as ffprobe reads it
        std::string displayAspect;    // "" not checked
        std::string interlacing;      // the warning, "" for none
    };
    const std::string ffmpeg = "ffmpeg -v error -y -f lavfi -i testsrc2=size=";
    const std::string fields = "; its frames are filtered as whole frames, both fields together";
    const Case cases[] = {
#ifdef ZIDIZAZ_HAVE_LIBAV
        {"dvd.mpg", ffmpeg + "720x576:rate=25 -t 0.2 -vf setfield=tff,setsar=16/15 -flags +ildct+ilme -top 1 "
                             "-c:v mpeg2video -q:v 20 dvd.mpg",
         "[16,15]", "[4,3]", "the video is interlaced (top field first)" + fields},
        {"dv.avi", ffmpeg + "720x480:rate=30000/1001 -t 0.2 -pix_fmt yuv411p -c:v dvvideo dv.avi", "", "",
         "the video is interlaced (bottom field first)" + fields},
        {"wide.mkv", ffmpeg + "720x576:rate=25 -t 0.2 -vf setsar=64/45 -c:v libx264 -preset ultrafast wide.mkv",
         "[64,45]", "[16,9]", ""},
        {"square.mp4", ffmpeg + "96x64:rate=25 -t 0.2 -c:v libx264 -preset ultrafast square.mp4", "[1,1]", "[3,2]", ""},
#endif
        {"pal.y4m", "printf 'YUV4MPEG2 W4 H4 C420jpeg A32:30 It\\n' > pal.y4m; " + kFrameShell, "[16,15]", "[16,15]",
         "the stream is interlaced (It)" + fields},
        {"sliver.y4m", "printf 'YUV4MPEG2 W4 H4 C420jpeg A9:1 Ip\\n' > sliver.y4m; " + kFrameShell, "[1,1]", "[1,1]", ""},
    };
    for (const Case& c : cases) {
        std::string make = c.make;
        for (std::size_t at = make.find("@"); at != std::string::npos; at = make.find("@")) make.replace(at, 1, c.name);
        const CommandResult made = run(make);
        ASSERT_EQ(made.status, 0) << c.name << ": " << made.stderrText;
        const std::string name = c.name;
        const bool stream = name.substr(name.rfind('.')) == ".y4m";
        const CommandResult filter = run("$ZIDIZAZ " + name + " -o out" + (stream ? ".y4m" : ".mkv"));
        EXPECT_EQ(filter.status, 0) << c.name << ": " << filter.stderrText;
        std::string sampleAspect = c.sampleAspect;
        if (!stream) {
            // The shape the command writes: a DV film's is its pictures' (8:9 or 10:11 for NTSC, by
            // the version of FFmpeg's libraries), whatever an AVI header says.
            const CommandResult probed = run("ffprobe -v error -select_streams v:0 -show_entries "
                                             "stream=sample_aspect_ratio -of csv=p=0 out.mkv");
            std::string written = "[" + probed.stdoutText.substr(0, probed.stdoutText.find('\n')) + "]";
            if (written.find(':') != std::string::npos) written.replace(written.find(':'), 1, ",");
            if (sampleAspect.empty()) {
                EXPECT_NE(written, "[1,1]") << c.name << ": the AVI header's shape, not the pictures'";
                sampleAspect = written;
            }
            EXPECT_EQ(written, sampleAspect) << c.name;
        }
        const CommandResult tune = run(serveAskAndStop("", "api/clip", "TERM", c.name));
        const std::string& clip = tune.stdoutText;
        EXPECT_TRUE(contains(clip, "\"sampleAspect\":" + sampleAspect + ",")) << c.name << ": " << clip;
        if (!c.displayAspect.empty()) {
            EXPECT_TRUE(contains(clip, "\"displayAspect\":" + c.displayAspect + ",")) << c.name << ": " << clip;
        }
        if (c.interlacing.empty()) {
            EXPECT_TRUE(contains(clip, "\"interlacing\":null,")) << c.name << ": " << clip;
            EXPECT_FALSE(contains(tune.stderrText + filter.stderrText, "interlaced")) << c.name;
        } else {
            EXPECT_TRUE(contains(clip, "\"interlacing\":\"" + c.interlacing + "\",")) << c.name << ": " << clip;
            // Said on starting, and in the filter command's own words.
            EXPECT_EQ(tune.stderrText, "zidizaz: warning: " + c.interlacing + "\n") << c.name;
            EXPECT_TRUE(contains(filter.stderrText, "zidizaz: warning: " + c.interlacing + "\n"))
                << c.name << ": " << filter.stderrText;
        }
    }
}

// Threads used to be started for each view: a count that fitted the filter
// but not twice over ended the server at the first view (std::terminate),
// and with fewer threads still it printed its address, never answered and
// ignored Ctrl-C. Every thread now starts before the address is printed; a
// refused one ends the command with the filter command's message, and the
// count it suggests serves views and stops on Ctrl-C.
TEST_F(TuneCommandTest, ARefusedThreadEndsTheCommandWithACountThatFits) {
    if (zidizaz::testing::kSanitizerBuild) GTEST_SKIP() << "an address space limit does not work under the sanitizers";
    cli::testing::writeFile(dir_.file("in.y4m"), kHeader + kFrame);
    const std::string limits = "ulimit -s 8192; ulimit -v 2000000; ";
    const CommandResult refused = run(limits + "timeout 60 $ZIDIZAZ tune in.y4m --no-open --threads 1024; echo \"status $?\"");
    EXPECT_TRUE(contains(refused.stderrText,
                         "zidizaz: cannot start 1024 threads: Resource temporarily unavailable; try --threads "))
        << refused.stderrText;
    EXPECT_EQ(refused.stdoutText, "status 1\n");

    const std::size_t at = refused.stderrText.find("try --threads ");
    ASSERT_NE(at, std::string::npos);
    const int fits = std::stoi(refused.stderrText.substr(at + 14));
    const CommandResult served =
        run(limits + serveAskAndStop("--threads " + std::to_string(fits), "api/view?view=filtered", "INT"));
    EXPECT_TRUE(contains(served.stdoutText, "HTTP/1.1 200 OK")) << served.stdoutText << served.stderrText;
    EXPECT_TRUE(contains(served.stdoutText, "Content-Length: 64\r\n")) << served.stdoutText;
    EXPECT_TRUE(contains(served.stdoutText, "status 0")) << served.stdoutText << served.stderrText;
}

}  // namespace
}  // namespace zidizaz::tune
