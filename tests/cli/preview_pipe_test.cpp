// SPDX-License-Identifier: BSD-2-Clause
// Watching a film filtered: the command writes the film as uncompressed
// video beside its own sound into NUT on standard output, which a player
// (ffplay -, mpv -) reads from the pipe. There is no display here, so ffmpeg
// and ffprobe read the pipe instead: its one video stream must hold every
// frame the filter gives, byte for byte, and its sound the film's packets,
// each stream at the film's times, so that picture and sound stay in step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "test_streams.h"

namespace zidizaz::cli::testing {
namespace {

struct Film {
    const char* name;
    const char* make;   // ffmpeg's options between the inputs and the file name
    const char* sound;  // the sound's codec, as ffprobe names it
};

// One second at 25 frames a second: a film as it comes from a disc or a
// download, and a broadcast capture, whose clock ticks at 90 kHz.
const Film kFilms[] = {
    {"film.mkv", "-t 1 -c:v libx264 -preset ultrafast -crf 40 -g 12 -c:a aac -shortest", "aac"},
    {"capture.ts", "-t 1 -c:v mpeg2video -q:v 20 -c:a mp2", "mp2"},
};

// The presentation times of one stream's packets (ffprobe's csv, one a line;
// a transport stream's empty program lines left out).
std::vector<double> packetTimes(const std::string& csv) {
    std::vector<double> times;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line != ",") times.push_back(std::strtod(line.c_str(), nullptr));
    }
    return times;
}

class PreviewPipeTest : public CommandFixture {};

TEST_F(PreviewPipeTest, NutOnStandardOutputHoldsTheFilteredFramesAndTheSound) {
    for (const Film& film : kFilms) {
        SCOPED_TRACE(film.name);
        const CommandResult made =
            run(std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i "
                            "sine=frequency=440:sample_rate=48000 ") +
                film.make + " " + film.name);
        ASSERT_EQ(made.status, 0) << "ffmpeg (scripts/install-cli-deps.sh): " << made.stderrText;
        const std::string in = film.name;

        // The README's recipe with ffprobe in the player's place, reading the
        // pipe as ffplay does; a copy of it is kept (tee) to be decoded.
        const CommandResult piped = run("set -o pipefail; $ZIDIZAZ -q " + in +
                                        " --strength 120 --codec rawvideo --format nut -o - | tee pipe.nut | "
                                        "ffprobe -v error -count_frames -show_entries stream=codec_name,codec_type,"
                                        "nb_read_frames -of csv=p=0 -");
        ASSERT_EQ(piped.status, 0) << piped.stderrText;
        const CommandResult soundFrames = run("ffprobe -v error -select_streams a -count_frames -show_entries "
                                              "stream=nb_read_frames -of csv=p=0 " + in + " | head -n 1");
        EXPECT_EQ(piped.stdoutText, "rawvideo,video,25\n" + std::string(film.sound) + ",audio," + soundFrames.stdoutText);

        const CommandResult decoded = run("ffmpeg -v error -y -i pipe.nut -map 0:v -fps_mode passthrough -f yuv4mpegpipe "
                                          "watched.y4m -map 0:a -c copy -f md5 heard.md5");
        ASSERT_EQ(decoded.status, 0) << decoded.stderrText;
        const CommandResult filtered = run("$ZIDIZAZ -q " + in + " --strength 120 -o filtered.y4m");
        ASSERT_EQ(filtered.status, 0) << filtered.stderrText;

        const std::vector<std::string> expected = y4mFramePayloads(read("filtered.y4m"));
        const std::vector<std::string> watched = y4mFramePayloads(read("watched.y4m"));
        ASSERT_EQ(expected.size(), 25u);
        ASSERT_EQ(watched.size(), expected.size());
        for (std::size_t i = 0; i < watched.size(); ++i) EXPECT_TRUE(watched[i] == expected[i]) << "frame " << i;

        const CommandResult sound = run("ffmpeg -v error -i " + in + " -map 0:a -c copy -f md5 -");
        ASSERT_EQ(sound.status, 0) << sound.stderrText;
        EXPECT_EQ(read("heard.md5"), sound.stdoutText) << "the sound's packets are not the film's";

        // Each stream's times are the film's, to within a tick of NUT's clock
        // for the sound (1/48000 s where the film counts 1/90000 s).
        for (const char* kind : {"v", "a"}) {
            SCOPED_TRACE(kind);
            const std::string probe =
                std::string("ffprobe -v error -select_streams ") + kind + " -show_entries packet=pts_time -of csv=p=0 ";
            std::vector<double> from = packetTimes(run(probe + in).stdoutText);
            std::vector<double> to = packetTimes(run(probe + "pipe.nut").stdoutText);
            // (Sorted: the film's video packets come in decoding order.)
            std::sort(from.begin(), from.end());
            std::sort(to.begin(), to.end());
            ASSERT_GT(from.size(), 20u);
            ASSERT_EQ(to.size(), from.size());
            for (std::size_t i = 0; i < to.size(); ++i) EXPECT_NEAR(to[i], from[i], 1.0 / 48000) << "packet " << i;
        }
    }
}

}  // namespace
}  // namespace zidizaz::cli::testing
