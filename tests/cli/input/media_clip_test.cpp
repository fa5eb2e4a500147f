// SPDX-License-Identifier: BSD-2-Clause
// The tuner and the snapshot seek in a film: frame N must be exactly the
// picture the filter command takes as frame N when it decodes the film from
// its start, whichever frame was shown before, a keyframe, a frame just
// after one, between two, or the last.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/input/input_file.h"
#include "cli/input/media_clip.h"
#include "cli/input/y4m_clip.h"
#include "command_runner.h"

namespace zidizaz::cli {
namespace {

using testing::CommandResult;
using testing::ScratchDirectory;

struct Film {
    const char* name;
    const char* make;  // ffmpeg's options for it, keyframes every 10 frames
};

const Film kFilms[] = {
    {"h264.mkv", "-c:v libx264 -preset ultrafast -g 10 -bf 3 -c:a flac"},
    {"h264.mp4", "-c:v libx264 -preset veryfast -g 10 -bf 3 -c:a aac"},
    {"mpeg2.ts", "-c:v mpeg2video -q:v 12 -g 10 -bf 2 -c:a mp2"},
    {"mpeg2.mpg", "-c:v mpeg2video -q:v 12 -g 10 -bf 2 -c:a mp2"},
    {"10bit.mkv", "-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p10le"},
};

// Keyframes at 0, 10, 20, 30, 40; 49 is the last frame. Forward, back, a
// step on, a long jump.
const std::int64_t kOrder[] = {0, 1, 10, 11, 25, 49, 37, 3, 4, 38, 20, 19, 49, 0};

TEST(MediaClipTest, EveryFrameIsTheOneTheFilterCommandDecodes) {
    ScratchDirectory dir;
    for (const Film& film : kFilms) {
        const CommandResult made = testing::runShell(
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine -t 2 " + std::string(film.make) +
                " " + film.name + " && $ZIDIZAZ -q --threshold 0 " + film.name + " -o decoded.y4m",
            dir.path());
        ASSERT_EQ(made.status, 0) << film.name << ": " << made.stderrText;
        Y4mClip decoded(dir.file("decoded.y4m"));
        ASSERT_EQ(decoded.description().frames, 50) << film.name;

        InputFile file(dir.file(film.name));
        MediaClip clip(file, film.name, std::nullopt, true);
        const tune::ClipDescription& description = clip.description();
        EXPECT_EQ(description.frames, 50) << film.name;
        EXPECT_EQ(description.width, 96) << film.name;
        EXPECT_EQ(description.bitDepth, decoded.description().bitDepth) << film.name;
        EXPECT_EQ(description.payloadBytes(), decoded.description().payloadBytes()) << film.name;
        // A program stream (.mpg) is no container the command writes.
        const std::string extension = std::string(film.name).substr(std::string(film.name).rfind('.'));
        EXPECT_EQ(description.filteredExtension, extension == ".mpg" ? ".mkv" : extension) << film.name;
        std::vector<std::uint8_t> shown;
        std::vector<std::uint8_t> expected;
        for (const std::int64_t frame : kOrder) {
            clip.readFrame(frame, shown);
            decoded.readFrame(frame, expected);
            EXPECT_TRUE(shown == expected) << film.name << ", frame " << frame;
        }
        ASSERT_TRUE(clip.frameSeconds(49));
        EXPECT_NEAR(*clip.frameSeconds(49) - *clip.frameSeconds(0), 49 * 0.04, 0.002) << film.name;
    }
}

}  // namespace
}  // namespace zidizaz::cli
