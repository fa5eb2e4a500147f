// SPDX-License-Identifier: BSD-2-Clause
// GStreamer's own tools on the build tree's plug-in: gst-inspect-1.0 shows
// the properties with the command's ranges and defaults, and gst-launch-1.0
// refuses bad property values and formats with GStreamer's messages, without
// crashing.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "command_runner.h"
#include "gst_test_support.h"

namespace zidizaz::gst::testing {
namespace {

using cli::testing::CommandResult;
using cli::testing::readFile;
using cli::testing::runShell;
using cli::testing::ScratchDirectory;
using cli::testing::writeFile;

// Judges the plug-in from outside, by the exit status and printed text of child processes.
// GStreamer's tools start through runTool, which puts the tool environment before the command
// line, while the zidizaz command and ffprobe go straight to runShell. The inspect test cuts each
// property's block out of the listing, reads the numbers there and in the command's help into a
// Range, and compares the two. The launch tests run whole pipelines and check messages, frame
// bytes or the finished file. Each test has its own scratch directory, against which relative file
// names resolve.
CommandResult runTool(const std::string& commandLine, const ScratchDirectory& dir) {
    return runShell(std::string(ZIDIZAZ_GST_TOOL_ENVIRONMENT) + " " + commandLine, dir.path());
}

// The lines gst-inspect-1.0 prints for one property.
std::string propertyBlock(const std::string& inspect, const std::string& name) {
    // The newline and two spaces tie the match to the start of a property entry, and the space
    // after the name stops it from matching a longer name that begins the same way.
    const std::size_t start = inspect.find("\n  " + name + " ");
    if (start == std::string::npos) return "";
    std::size_t end = start + 1;
    do {
        // A third space after the newline marks a deeper-indented line that still belongs to this
        // property, so the search goes on to the next line indented by exactly two. For the last
        // property it runs to npos and the block takes the rest of the output.
        end = inspect.find("\n  ", end + 1);
    } while (end != std::string::npos && end + 3 < inspect.size() && inspect[end + 3] == ' ');
    // Leaves out the newline before the block and the one that ends it.
    return inspect.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

struct Range {
    int minimum = 0;
    int maximum = 0;
    int defaultValue = 0;
    // The numbers mean something only when this is true; a partial match may have filled some of
    // them.
    bool found = false;
};

// gst-inspect-1.0: "Integer. Range: -1 - 200 Default: 50".
Range propertyRange(const std::string& block) {
    Range range;
    const std::size_t at = block.find("Range: ");
    // All three numbers must convert: "Range: -1 - 200 Default: 50" gives -1, 200 and 50. A space
    // in the format accepts any run of white space, so column alignment does not matter. An absent
    // "Range: " is caught before npos could be added to the pointer.
    range.found = at != std::string::npos && std::sscanf(block.c_str() + at, "Range: %d - %d Default: %d", &range.minimum,
                                                         &range.maximum, &range.defaultValue) == 3;
    return range;
}

// zidizaz --help: "--strength N    "強度", -1..200 (default 50): ...".
Range optionRange(const std::string& help, const std::string& name) {
    Range range;
    const std::size_t option = help.find("--" + name + " N ");
    // Starts at the quote that closes the option's Japanese name, so the scan meets the numbers
    // next: `", -1..200 (default 50)` gives -1, 200 and 50. An option that was not found passes
    // its npos on.
    const std::size_t at = option == std::string::npos ? option : help.find("\", ", option);
    range.found = at != std::string::npos && std::sscanf(help.c_str() + at, "\", %d..%d (default %d)", &range.minimum,
                                                         &range.maximum, &range.defaultValue) == 3;
    return range;
}

TEST(GstInspect, ShowsTheCommandsRangesAndDefaults) {
    ScratchDirectory dir;
    const CommandResult inspect = runTool("gst-inspect-1.0 zidizaz", dir);
    ASSERT_EQ(inspect.status, 0) << inspect.stderrText;
    const CommandResult help = runShell("\"$ZIDIZAZ\" --help", dir.path());
    ASSERT_EQ(help.status, 0);
    // Guards the remaining checks: an installed copy of the plug-in would otherwise be inspected
    // in place of the one just built.
    EXPECT_NE(inspect.stdoutText.find(ZIDIZAZ_GST_PLUGIN_DIR "/libgstzidizaz.so"), std::string::npos)
        << "not the build tree's plug-in";
    // The plug-in's licence and release, as a distribution reads them.
    for (const std::string& line : {std::string("License                  BSD\n"),
                                    std::string("Version                  ") + zidizaz_version_string() + "\n"}) {
        EXPECT_NE(inspect.stdoutText.find(line), std::string::npos) << line << inspect.stdoutText;
    }

    for (const char* name : {"strength", "threshold", "mode"}) {
        SCOPED_TRACE(name);
        const Range option = optionRange(help.stdoutText, name);
        const std::string block = propertyBlock(inspect.stdoutText, name);
        const Range property = propertyRange(block);
        // Both ranges must have been read before they are compared, since two failed reads would
        // leave equal zeros.
        ASSERT_TRUE(option.found) << "no range in zidizaz --help";
        ASSERT_TRUE(property.found) << "no range in gst-inspect-1.0";
        EXPECT_EQ(property.minimum, option.minimum);
        EXPECT_EQ(property.maximum, option.maximum);
        EXPECT_EQ(property.defaultValue, option.defaultValue);
        // Controllable properties can be changed over time by a GstController while the pipeline
        // runs.
        EXPECT_NE(block.find("controllable"), std::string::npos);
    }
    int maxThreads = 0;
    int minThreads = -1;
    int defaultThreads = -1;
    // The help words the thread range as "%d to %d", a form optionRange does not read, so it is
    // scanned here.
    const std::size_t threadsOption = help.stdoutText.find("filter on N threads, ");
    ASSERT_NE(threadsOption, std::string::npos);
    ASSERT_EQ(std::sscanf(help.stdoutText.c_str() + threadsOption, "filter on N threads, %d to %d (default %d", &minThreads,
                          &maxThreads, &defaultThreads),
              3);
    // 0 means all cores to both.
    const Range threads = propertyRange(propertyBlock(inspect.stdoutText, "threads"));
    // Equal minimums alone would still pass if both sides moved away from 0, so 0 is checked by
    // itself.
    EXPECT_TRUE(threads.found && threads.minimum == minThreads && threads.maximum == maxThreads &&
                threads.defaultValue == defaultThreads && minThreads == 0);

    const std::string highBand = propertyBlock(inspect.stdoutText, "high-band");
    EXPECT_NE(highBand.find("controllable"), std::string::npos) << highBand;
    EXPECT_NE(highBand.find("Boolean. Default: false"), std::string::npos) << highBand;
    const std::string isa = propertyBlock(inspect.stdoutText, "isa");
    std::size_t position = isa.find("Default: 0, \"best\"");
    for (const char* level : {"best ", "avx512 ", "avx2 ", "sse2 ", "reference "}) {
        // Each name is searched for after the previous one, which checks the order as well as the
        // presence. Once a name is missing, position stays npos to the end. The space after each
        // name keeps the quoted "best" of the default from counting as the list entry.
        position = position == std::string::npos ? position : isa.find(level, position + 1);
    }
    EXPECT_NE(position, std::string::npos) << isa;
}

TEST(GstLaunch, RefusesBadPropertiesAndFormats) {
    struct Case {
        const char* pipeline;
        // The exit status expected of gst-launch-1.0. A number outside the range only draws a
        // warning and the pipeline still runs, giving 0; text that does not convert, or an unknown
        // property, stops it with 1.
        int status;
        const char* message;
    };
    // A fixed number of buffers lets the accepted pipelines reach end of stream by themselves.
    const std::string source = "videotestsrc num-buffers=3 ! video/x-raw,format=I420,width=64,height=48";
    const Case cases[] = {
        {" ! zidizaz strength=80 threshold=60 mode=1 high-band=true threads=2 isa=sse2 ! fakesink", 0, ""},
        // GLib refuses the value and names it; the element keeps its default.
        {" ! zidizaz strength=500 ! fakesink", 0, "out of range for property 'strength'"},
        {" ! zidizaz threshold=-2 ! fakesink", 0, "out of range for property 'threshold'"},
        {" ! zidizaz strength=abc ! fakesink", 1, "could not set property \"strength\""},
        {" ! zidizaz mode=2.5 ! fakesink", 1, "could not set property \"mode\""},
        {" ! zidizaz isa=neon ! fakesink", 1, "could not set property \"isa\""},
        {" ! zidizaz high-band=perhaps ! fakesink", 1, "could not set property \"high-band\""},
        {" ! zidizaz colour=1 ! fakesink", 1, "no property \"colour\""},
    };
    ScratchDirectory dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipeline);
        const CommandResult result = runTool("gst-launch-1.0 -q " + source + c.pipeline, dir);
        EXPECT_EQ(result.status, c.status) << result.stderrText;
        // Both output streams are searched, so the check does not depend on which one a message is
        // printed to.
        EXPECT_NE((result.stdoutText + result.stderrText).find(c.message), std::string::npos)
            << result.stdoutText << result.stderrText;
    }
    // Kept out of the table because the shared source fixes I420. Here the caps themselves are
    // refused, so the failure comes while linking, before a frame flows.
    const CommandResult rgb =
        runTool("gst-launch-1.0 -q videotestsrc num-buffers=1 ! video/x-raw,format=RGB ! zidizaz ! fakesink", dir);
    EXPECT_EQ(rgb.status, 1);
    EXPECT_NE(rgb.stderrText.find("could not link"), std::string::npos) << rgb.stderrText;
}

// A refused value leaves the default in force, never a clamped one: the
// output is the command's at its defaults.
TEST(GstLaunch, RefusedValueKeepsTheDefault) {
    ScratchDirectory dir;
    // Rows of 48 and 24 bytes are already multiples of 4, so GStreamer adds no padding and
    // y4menc's file can be split by the tight frame size.
    const Picture picture{kI420, 48, 32};
    writeFile(dir.file("clip.y4m"), y4mStream(picture, {blockyFrame(picture, 5), blockyFrame(picture, 6)}));
    const CommandResult launch = runTool(
        "gst-launch-1.0 -q filesrc location=clip.y4m ! y4mdec ! zidizaz strength=500 threshold=500 ! y4menc ! "
        "filesink location=element.y4m",
        dir);
    ASSERT_EQ(launch.status, 0) << launch.stderrText;
    const CommandResult command = runShell("\"$ZIDIZAZ\" -q clip.y4m -o command.y4m", dir.path());
    ASSERT_EQ(command.status, 0) << command.stderrText;
    // Compares the frame payloads and their number; the stream headers are free to differ.
    EXPECT_TRUE(y4mFrames(readFile(dir.file("element.y4m")), picture.tightSize()) ==
                y4mFrames(readFile(dir.file("command.y4m")), picture.tightSize()));
}

// The pipeline of the README, on the bundled MPEG-2 sample: every frame
// comes out as H.264 in an MP4 file.
TEST(GstLaunch, ReadmePipelineOnTheSample) {
    ScratchDirectory dir;
    const CommandResult launch = runTool(
        "gst-launch-1.0 -q filesrc location=\"$SAMPLES/astronaut-blocky.m2v\" ! decodebin ! videoconvert ! "
        "zidizaz strength=80 threshold=60 ! x264enc ! mp4mux ! filesink location=clean.mp4",
        dir);
    ASSERT_EQ(launch.status, 0) << launch.stderrText;
    // With -count_frames ffprobe decodes the stream, so nb_read_frames is the number of frames
    // that really decode, not a figure from the container.
    const CommandResult probe = runShell(
        "ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "
        "clean.mp4",
        dir.path());
    // The whole output is compared, so a second stream in the file would fail the test as surely
    // as a wrong codec, size or frame count.
    EXPECT_EQ(probe.stdoutText, "h264,448,336,25\n") << probe.stderrText;
}

}  // namespace
}  // namespace zidizaz::gst::testing
