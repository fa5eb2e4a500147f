// SPDX-License-Identifier: BSD-2-Clause
// The element gives the same bytes as the zidizaz command: each clip goes
// through a GStreamer pipeline (y4mdec, or rawvideoparse for the formats
// y4mdec does not read, or videoconvert into NV12 and YV12) and through the
// command, at several settings, and the frame payloads must be equal byte for
// byte. The stream headers may differ; the frames may not.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "command_runner.h"
#include "gst_test_support.h"

namespace zidizaz::gst::testing {
namespace {

using cli::testing::CommandResult;
using cli::testing::readFile;
using cli::testing::runShell;
using cli::testing::samplesDirectory;
using cli::testing::ScratchDirectory;
using cli::testing::writeFile;

struct SettingCase {
    const char* properties;  // of the element
    const char* options;     // of the command
};

// Defaults, strong settings on one and on eight threads, both one-sided
// modes and the high band.
const SettingCase kSettings[] = {
    {"", ""},
    {"strength=150 threshold=120 threads=1", "--strength 150 --threshold 120"},
    {"strength=150 threshold=120 threads=8", "--strength 150 --threshold 120"},
    {"mode=1 threshold=90", "--mode 1 --threshold 90"},
    {"mode=2 strength=-1 threshold=200", "--mode 2 --strength -1 --threshold 200"},
    {"high-band=true", "--high-band"},
};

// How the pipeline gets the clip and writes the result. GStreamer 1.22's
// y4menc writes a frame's row padding into the file, so the result goes to
// y4menc only where GStreamer's rows have none; elsewhere filesink writes the
// raw frames and the test takes the padding out.
enum class Route {
    kY4mdecToY4menc,        // filesrc ! y4mdec ! zidizaz ! y4menc ! filesink
    kY4mdecToRaw,           // filesrc ! y4mdec ! zidizaz ! filesink
    kRawvideoparse,         // the frames in GStreamer's layout, filesrc ! rawvideoparse ! zidizaz ! filesink
    kNv12,                  // y4mdec ! videoconvert to NV12 ! zidizaz ! videoconvert back to I420 ! filesink
    kYv12,                  // the same through YV12
};

struct ClipCase {
    const char* name;
    Picture picture;  // its range is the one the element must read from the caps
    int frames;
    Route route;
    const char* colorimetry = nullptr;  // rawvideoparse's, when not its default
};

const ClipCase kClips[] = {
    {"I420_through_y4menc", {kI420, 48, 34}, 3, Route::kY4mdecToY4menc},
    // 725 wide: GStreamer's rows are 728 and 364 bytes, y4mdec's 725 and 363.
    {"I420_padded_rows", {kI420, 725, 38}, 3, Route::kY4mdecToRaw},
    {"Y444_odd_size", {kY444, 37, 29}, 3, Route::kY4mdecToRaw},
    {"Y42B_odd_size", {kY42B, 51, 21}, 2, Route::kY4mdecToRaw},
    // 4:1:1 as DV has it, and at a width whose last chroma sample covers three pixels.
    {"Y41B_dv_size", {kY41B, 720, 48}, 2, Route::kRawvideoparse},
    {"Y41B_odd_size", {kY41B, 51, 21}, 2, Route::kRawvideoparse},
    // Grey without colorimetry is full range to GStreamer.
    {"GRAY8_default_full_range", {kGray8, 45, 31, ZIDIZAZ_RANGE_FULL}, 3, Route::kRawvideoparse},
    {"GRAY8_limited_range", {kGray8, 45, 31, ZIDIZAZ_RANGE_LIMITED}, 2, Route::kRawvideoparse, "2:0:0:0"},
    {"I420_10LE_limited_range", {kI420_10, 46, 30}, 3, Route::kRawvideoparse, "bt709"},
    {"I420_10LE_full_range", {kI420_10, 45, 29, ZIDIZAZ_RANGE_FULL}, 2, Route::kRawvideoparse, "1:4:0:0"},
    {"I422_10LE_default_range", {kI422_10, 33, 20}, 2, Route::kRawvideoparse},
    {"Y444_12LE_default_range", {kY444_12, 23, 17}, 2, Route::kRawvideoparse},
    {"NV12", {kI420, 62, 34}, 2, Route::kNv12},
    {"YV12", {kI420, 61, 33}, 2, Route::kYv12},
};

void PrintTo(const ClipCase& clip, std::ostream* out) { *out << clip.name; }

std::string pipelineFor(const ClipCase& clip, const std::string& properties, const ScratchDirectory& dir) {
    const std::string filter = " ! zidizaz " + properties;
    const std::string y4mdec = "filesrc location=" + dir.file("clip.y4m") + " ! y4mdec";
    const std::string rawOut = " ! filesink location=" + dir.file("element.raw");
    const Picture& picture = clip.picture;
    switch (clip.route) {
        case Route::kY4mdecToY4menc:
            return y4mdec + filter + " ! y4menc ! filesink location=" + dir.file("element.y4m");
        case Route::kY4mdecToRaw:
            return y4mdec + filter + rawOut;
        case Route::kRawvideoparse:
            return "filesrc location=" + dir.file("clip.raw") + " ! rawvideoparse format=" + picture.format.rawName +
                   " width=" + std::to_string(picture.width) + " height=" + std::to_string(picture.height) +
                   " framerate=25/1" + (clip.colorimetry != nullptr ? std::string(" colorimetry=") + clip.colorimetry : "") +
                   filter + rawOut;
        case Route::kNv12:
        case Route::kYv12: {
            const std::string format = clip.route == Route::kNv12 ? "NV12" : "YV12";
            return y4mdec + " ! videoconvert ! video/x-raw,format=" + format + filter +
                   " ! videoconvert ! video/x-raw,format=I420" + rawOut;
        }
    }
    return "";
}

class SameBytesAsCommand : public ::testing::TestWithParam<ClipCase> {};

TEST_P(SameBytesAsCommand, AtEverySetting) {
    const ClipCase& clip = GetParam();
    const Picture& picture = clip.picture;
    ScratchDirectory dir;
    std::vector<std::string> frames;
    for (int i = 0; i < clip.frames; ++i) frames.push_back(blockyFrame(picture, 17U + static_cast<std::uint32_t>(i)));
    writeFile(dir.file("clip.y4m"), y4mStream(picture, frames));
    const GstVideoInfo info = picture.videoInfo();
    std::string raw;
    for (const std::string& frame : frames) raw += toGstLayout(info, frame);
    writeFile(dir.file("clip.raw"), raw);

    for (const SettingCase& setting : kSettings) {
        SCOPED_TRACE(std::string("zidizaz ") + setting.properties);
        const std::string pipeline = pipelineFor(clip, setting.properties, dir);
        ASSERT_EQ(runPipeline(pipeline), "") << pipeline;

        const CommandResult command =
            runShell(std::string("\"$ZIDIZAZ\" -q clip.y4m -o command.y4m ") + setting.options, dir.path());
        ASSERT_EQ(command.status, 0) << command.stderrText;
        const std::vector<std::string> expected = y4mFrames(readFile(dir.file("command.y4m")), picture.tightSize());
        const std::vector<std::string> actual =
            clip.route == Route::kY4mdecToY4menc ? y4mFrames(readFile(dir.file("element.y4m")), picture.tightSize())
                                                 : framesFromGstLayout(info, readFile(dir.file("element.raw")));
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_TRUE(actual[i] == expected[i]) << "frame " << i << " differs from the command's";
        }
        if (setting.properties[0] == '\0') {
            EXPECT_NE(expected[0], frames[0]) << "the clip gives the filter nothing to do";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, SameBytesAsCommand, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<ClipCase>& clip) { return std::string(clip.param.name); });

// The bundled MPEG-2 sample: decoded by ffmpeg and read by y4mdec, and
// decoded by decodebin, against the command on ffmpeg's decoding.
TEST(SameBytesAsCommandOnSample, ThroughY4mdecAndDecodebin) {
    ScratchDirectory dir;
    const CommandResult decoded =
        runShell("ffmpeg -v error -i \"$SAMPLES/astronaut-blocky.m2v\" -f yuv4mpegpipe clip.y4m", dir.path());
    ASSERT_EQ(decoded.status, 0) << "ffmpeg (scripts/install-cli-deps.sh installs it): " << decoded.stderrText;
    const CommandResult command =
        runShell("\"$ZIDIZAZ\" -q clip.y4m -o command.y4m --strength 80 --threshold 60", dir.path());
    ASSERT_EQ(command.status, 0) << command.stderrText;
    const std::size_t frameSize = 448 * 336 * 3 / 2;
    const std::vector<std::string> expected = y4mFrames(readFile(dir.file("command.y4m")), frameSize);
    ASSERT_EQ(expected.size(), 25U);

    const std::string sources[] = {
        "filesrc location=" + dir.file("clip.y4m") + " ! y4mdec",
        "filesrc location=" + samplesDirectory() + "/astronaut-blocky.m2v ! decodebin",
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        ASSERT_EQ(runPipeline(source + " ! zidizaz strength=80 threshold=60 ! y4menc ! filesink location=" +
                              dir.file("element.y4m")),
                  "");
        const std::vector<std::string> actual = y4mFrames(readFile(dir.file("element.y4m")), frameSize);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_TRUE(actual[i] == expected[i]) << "frame " << i;
    }
}

}  // namespace
}  // namespace zidizaz::gst::testing
