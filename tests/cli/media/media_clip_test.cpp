// SPDX-License-Identifier: BSD-2-Clause
// The tuner and the snapshot seek in a film: frame N must be exactly the
// picture the filter command takes as frame N when it decodes the film from
// its start, whichever frame was shown before, a keyframe, a frame just
// after one, between two, or the last.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/io/input_file.h"
#include "cli/media/media_clip.h"
#include "cli/y4m/y4m_clip.h"
#include "command_runner.h"

namespace zidizaz::cli {
namespace {

using testing::CommandResult;
using testing::ScratchDirectory;

struct Film {
    const char* name;
    const char* make;  // ffmpeg's options for it, keyframes every 10 frames
    // Frames shown before a keyframe but decoded after it (an open group of
    // pictures), which a seek to the keyframe decodes and sets aside; where
    // the keyframes carry no time of their own (a program stream), where
    // they are shown is found only by decoding: -1, the count is not checked.
    int leading;
};

const Film kFilms[] = {
    {"h264.mkv", "-c:v libx264 -preset ultrafast -g 10 -bf 3 -c:a flac", 0},
    {"h264.mp4", "-c:v libx264 -preset veryfast -g 10 -bf 3 -c:a aac", 0},
    {"mpeg2.ts", "-c:v mpeg2video -q:v 12 -g 10 -bf 2 -c:a mp2", 2},
    {"mpeg2.mpg", "-c:v mpeg2video -q:v 12 -g 10 -bf 2 -c:a mp2", -1},
    {"10bit.mkv", "-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p10le", 0},
    // 4:1:1, read as it is: chroma planes a quarter of the width.
    {"411.mkv", "-c:v ffv1 -g 10 -pix_fmt yuv411p", 0},
};

// Keyframes every 10 frames or so; 49 is the last frame. Forward, back, a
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
        // Each is written into its own kind of container (a program stream
        // with MPEG-2, which it holds where it holds no H.264).
        const std::string extension = std::string(film.name).substr(std::string(film.name).rfind('.'));
        EXPECT_EQ(description.filteredExtension, extension) << film.name;
        // The keyframes, as the frames are shown.
        const CommandResult keys = testing::runShell(
            "ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 " + std::string(film.name) +
                " | cut -c1 | grep '[01]'",
            dir.path());
        std::vector<std::int64_t> keyframes;
        for (std::size_t at = 0, frame = 0; at < keys.stdoutText.size(); at = keys.stdoutText.find('\n', at) + 1, ++frame) {
            if (keys.stdoutText[at] == '1') keyframes.push_back(static_cast<std::int64_t>(frame));
        }
        ASSERT_FALSE(keyframes.empty()) << film.name << ": " << keys.stderrText;
        std::vector<std::uint8_t> shown;
        std::vector<std::uint8_t> expected;
        std::int64_t before = -1;
        for (const std::int64_t frame : kOrder) {
            clip.readFrame(frame, shown);
            decoded.readFrame(frame, expected);
            EXPECT_TRUE(shown == expected) << film.name << ", frame " << frame;
            // Found from the keyframe before it, or on from the frame before
            // when no keyframe lies between: the same bytes come from the
            // start or after a detour, so only the count tells.
            const std::int64_t keyframe = *(std::upper_bound(keyframes.begin(), keyframes.end(), frame) - 1);
            const bool onFromBefore = before >= keyframe && before < frame;
            const std::int64_t decoded = onFromBefore ? frame - before : frame - keyframe + 1 + film.leading;
            if (film.leading >= 0) EXPECT_LE(clip.framesDecodedByLastRead(), decoded) << film.name << ", frame " << frame << " after frame " << before;
            before = frame;
        }
        ASSERT_TRUE(clip.frameSeconds(49));
        EXPECT_NEAR(*clip.frameSeconds(49) - *clip.frameSeconds(0), 49 * 0.04, 0.002) << film.name;
    }
}

// A damaged film: frame N is the same picture whichever frames were asked
// for before it, and a frame that cannot be given is refused alike, the
// first time as the last.
TEST(MediaClipTest, OnADamagedFilmFrameNDoesNotDependOnWhatWasAskedBefore) {
    ScratchDirectory dir;
    for (const char* name : {"h264.mkv", "mpeg2.ts", "mpeg4.avi"}) {
        const std::string codec = std::string(name) == "h264.mkv"   ? "-c:v libx264 -preset ultrafast -g 10 -bf 3"
                                  : std::string(name) == "mpeg2.ts" ? "-c:v mpeg2video -q:v 12 -g 10 -bf 2"
                                                                    : "-c:v mpeg4 -q:v 8 -g 10 -bf 2";
        const CommandResult made = testing::runShell(
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 -t 4 " + codec + " whole-" + name +
                " && ffmpeg -v error -y -i whole-" + name + " -c copy -bsf:v noise=amount=200 " + name,
            dir.path());
        ASSERT_EQ(made.status, 0) << name << ": " << made.stderrText;
        InputFile file(dir.file(name));
        MediaClip clip(file, name, std::nullopt, true);
        const std::int64_t frames = clip.description().frames;
        // Each frame once forward, then in an order that jumps about.
        std::vector<std::string> forward;
        std::vector<std::uint8_t> shown;
        auto read = [&](std::int64_t frame) -> std::string {
            try {
                clip.readFrame(frame, shown);
                return std::string(shown.begin(), shown.end());
            } catch (const std::exception& error) {
                return std::string("refused: ") + error.what();
            }
        };
        for (std::int64_t frame = 0; frame < frames; ++frame) forward.push_back(read(frame));
        for (std::int64_t step = 0; step < frames; ++step) {
            const std::int64_t frame = (step * 37 + 11) % frames;
            EXPECT_TRUE(read(frame) == forward[static_cast<std::size_t>(frame)]) << name << ", frame " << frame;
        }
    }
}

}  // namespace
}  // namespace zidizaz::cli
