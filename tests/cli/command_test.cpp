// SPDX-License-Identifier: BSD-2-Clause
// End-to-end tests of the zidizaz command: the built binary run on made-up
// streams, its output compared byte for byte with the input or with the
// engine run in this process.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/y4m/raw_yc_io.h"
#include "command_fixture.h"
#include "engine/frame_driver.h"
#include "engine/work_frames.h"
#include "test_streams.h"

namespace zidizaz::cli::testing {
namespace {

// Drives the built binary through bash and checks its exit status, messages, output bytes and the
// files left in the scratch directory. A typical test writes a made-up stream to in.y4m, runs a
// command line on it and reads out.y4m back. With the filter at work, the expected bytes come from
// fromPayload, engineOutput and toPayload chained in that order; with threshold 0 the input itself
// is the expectation. Tests of progress, signals and pipes rely on script, fifos and bash job
// control, and the thread count is read from /proc, so they need Linux.
class CommandTest : public CommandFixture {};

// The engine's output for `frame`, as the plug-in would give it.
std::vector<zidizaz_yc_pixel> engineOutput(const std::vector<zidizaz_yc_pixel>& frame, std::int32_t width,
                                           std::int32_t height, const zidizaz_settings& settings) {
    // The public pixel type and the engine's own are separate types, and the casts below read one
    // as the other. This stops the build if their sizes ever drift apart.
    static_assert(sizeof(YcPixel) == sizeof(zidizaz_yc_pixel));
    Settings engineSettings;
    engineSettings.strength = settings.strength;
    engineSettings.threshold = settings.threshold;
    engineSettings.mode = settings.mode;
    engineSettings.showHighBand = settings.show_high_band;
    SizedWorkFrames work(width, height);
    // Same number of pixels as the input, because the engine writes a whole frame through the raw
    // pointer and cannot grow the vector.
    std::vector<zidizaz_yc_pixel> destination(frame.size());
    filterFrame(reinterpret_cast<const YcPixel*>(frame.data()), reinterpret_cast<YcPixel*>(destination.data()),
                FrameShape{width, height, width}, engineSettings, work.context());
    return destination;
}

// A frame's payload through the library's conversions, both ways.
void toPayload(const PictureFormat& format, const std::vector<zidizaz_yc_pixel>& frame, std::string& payload) {
    // The payload must have its final size before the planes are derived, since they point into
    // its bytes and a later resize could move them. planesOf takes a const pointer, yet the
    // conversion below writes its result through those planes, so this string is what gets filled.
    payload.assign(format.frameBytes(), '\0');
    const zidizaz_planar_frame planes = format.planesOf(reinterpret_cast<const std::uint8_t*>(payload.data()));
    // ASSERT_EQ returns from the function on failure, which is why both helpers return void and
    // hand their result back through a reference. A failure ends the helper only; the calling test
    // goes on with whatever the reference holds.
    ASSERT_EQ(zidizaz_yc_to_planar(frame.data(), format.width, &planes), ZIDIZAZ_OK) << zidizaz_last_error();
}

void fromPayload(const PictureFormat& format, const std::string& payload, std::vector<zidizaz_yc_pixel>& frame) {
    // The frame is packed without padding, so the row stride given to the conversion is simply the
    // width.
    frame.resize(static_cast<std::size_t>(format.width) * format.height);
    const zidizaz_planar_frame planes = format.planesOf(reinterpret_cast<const std::uint8_t*>(payload.data()));
    ASSERT_EQ(zidizaz_planar_to_yc(&planes, frame.data(), format.width), ZIDIZAZ_OK) << zidizaz_last_error();
}

// A YUV4MPEG2 stream of picture-like frames, so that the filter has work to do.
std::string pictureLikeY4m(const PictureFormat& format, const std::string& parameters, int frames) {
    std::string stream = "YUV4MPEG2 W" + std::to_string(format.width) + " H" + std::to_string(format.height) + " " +
                         parameters + "\n";
    for (int i = 0; i < frames; ++i) {
        // The third argument moves with the frame number, so the frames of one stream are made
        // from different values and a mix-up of their order can show.
        const std::vector<zidizaz_yc_pixel> frame = pictureLikeFrame(format.width, format.height, 40 + i, false);
        std::string payload;
        toPayload(format, frame, payload);
        stream += "FRAME\n" + payload;
    }
    return stream;
}

// The frames of a YUV4MPEG2 stream with plain "FRAME" headers.
std::vector<std::string> framesOf(const std::string& stream, std::size_t frameBytes) {
    std::vector<std::string> frames;
    // Skips the stream header line. From here the position alternates between the start of a frame
    // header and the start of its picture data.
    std::size_t position = stream.find('\n') + 1;
    while (position < stream.size()) {
        // Only the header line is searched for its line end; the picture data is skipped by its
        // known size, so newline bytes inside it do no harm. For a 25-byte stream header and
        // 24-byte frames, the first picture starts at 25 + 6 = 31 and the next frame header at 55.
        position = stream.find('\n', position) + 1;
        frames.push_back(stream.substr(position, frameBytes));
        position += frameBytes;
    }
    return frames;
}

// With threshold 0 the filter changes nothing, so what is tested is the way through both
// conversions and the stream reader and writer. Sixteen colour spaces, three range parameters and
// two sizes make 96 runs.
TEST_F(CommandTest, ThresholdZeroGivesBackEveryFormatByteForByte) {
    struct Space {
        const char* name;
        zidizaz_chroma chroma;
        int bitDepth;
    };
    const Space spaces[] = {
        {"420jpeg", ZIDIZAZ_CHROMA_420, 8},  {"420mpeg2", ZIDIZAZ_CHROMA_420, 8}, {"420paldv", ZIDIZAZ_CHROMA_420, 8},
        {"420", ZIDIZAZ_CHROMA_420, 8},      {"422", ZIDIZAZ_CHROMA_422, 8},      {"444", ZIDIZAZ_CHROMA_444, 8},
        {"420p10", ZIDIZAZ_CHROMA_420, 10},  {"422p10", ZIDIZAZ_CHROMA_422, 10},  {"444p10", ZIDIZAZ_CHROMA_444, 10},
        {"420p12", ZIDIZAZ_CHROMA_420, 12},  {"422p12", ZIDIZAZ_CHROMA_422, 12},  {"444p12", ZIDIZAZ_CHROMA_444, 12},
        {"mono", ZIDIZAZ_CHROMA_MONO, 8},    {"mono10", ZIDIZAZ_CHROMA_MONO, 10}, {"mono12", ZIDIZAZ_CHROMA_MONO, 12},
        {"411", ZIDIZAZ_CHROMA_411, 8},
    };
    const std::pair<const char*, zidizaz_range> ranges[] = {
        {"", ZIDIZAZ_RANGE_LIMITED}, {" XCOLORRANGE=LIMITED", ZIDIZAZ_RANGE_LIMITED}, {" XCOLORRANGE=FULL", ZIDIZAZ_RANGE_FULL}};
    // 1x1 is the smallest frame, and 37x23 is odd in both directions, so subsampled chroma has a
    // last sample that covers fewer pixels than the others.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 1}, {37, 23}};
    std::uint32_t seed = 7;
    for (const Space& space : spaces) {
        for (const auto& [rangeParameter, range] : ranges) {
            for (const auto& [width, height] : sizes) {
                const PictureFormat format{width, height, space.chroma, space.bitDepth, range};
                const std::string parameters =
                    std::string("F30000:1001 Ip A128:117 C") + space.name + rangeParameter + " XORIGIN=tape";
                const std::string frames = y4mStream(format, parameters, 2, seed);
                // The last frame has parameters in its header. Since the output is compared with
                // the input as a whole, these must be carried over too, as must the XORIGIN field
                // of the stream header.
                const std::string lastFrame = "FRAME Ib XNOTE=kept\n" + randomPayload(format, seed + 5);
                // Steps past the values used in this round, including seed + 5 for the last frame,
                // so the next case starts from fresh ones.
                seed += 10;
                write("in.y4m", frames + lastFrame);
                const CommandResult result = run("$ZIDIZAZ --threshold 0 -q in.y4m -o out.y4m");
                ASSERT_EQ(result.status, 0) << parameters << ": " << result.stderrText;
                ASSERT_EQ(read("out.y4m"), read("in.y4m")) << parameters << " " << width << "x" << height;
            }
        }
    }
    // Through a pipe, with -1, and a frame wider and taller than the plug-in's limit.
    const PictureFormat large{1938, 1090, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", y4mStream(large, "C420jpeg", 1, 3));
    const CommandResult result = run("cat in.y4m | $ZIDIZAZ --threshold -1 > out.y4m");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // Comparing inside EXPECT_TRUE reports just a boolean on failure. EXPECT_EQ would print both
    // strings, here about 3 MB each: 1938 x 1090 pixels times 1.5 bytes.
    EXPECT_TRUE(read("out.y4m") == read("in.y4m"));
}

// Raw frames need no conversion, so the command's bytes can be set directly against the engine's.
// Each row of cases pairs the settings given to the engine with the options that should select
// them.
TEST_F(CommandTest, RawYcOutputIsTheEngineOutput) {
    struct Case {
        zidizaz_settings settings;
        std::string options;
    };
    // The case without options pins down the command's defaults: strength 50, threshold 50, mode 0
    // and no high band. A change of default in the command has to be made here as well.
    const zidizaz_settings defaults = settingsOf(50, 50, 0, 0);
    const Case cases[] = {
        {defaults, ""},
        {settingsOf(200, 200, 1, 0), "--strength 200 --threshold 200 --mode 1"},
        {settingsOf(100, 150, 2, 0), "--strength=100 --threshold=150 --mode=2"},
        {settingsOf(50, 50, 0, 1), "--high-band"},
        {settingsOf(-1, 200, 0, 0), "--strength -1 --threshold 200"},
        // Two filter lanes: the frames still come back in order.
        {defaults, "--threads 8"},
        // All cores, as many as there are.
        {defaults, "--threads 0"},
    };
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{37, 21}, {64, 48}};
    for (const auto& [width, height] : sizes) {
        const std::vector<zidizaz_yc_pixel> calm = pictureLikeFrame(width, height, 1, false);
        const std::vector<zidizaz_yc_pixel> wild = pictureLikeFrame(width, height, 2, true);
        // Two different frames in a fixed order, so output that comes back swapped does not match.
        // This matters most for the cases with several threads.
        write("in.raw", packFrame(calm) + packFrame(wild));
        for (const Case& c : cases) {
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            const CommandResult result = run("$ZIDIZAZ -q --raw-yc " + size + " " + c.options + " in.raw -o out.raw");
            ASSERT_EQ(result.status, 0) << result.stderrText;
            const std::string expected = packFrame(engineOutput(calm, width, height, c.settings)) +
                                         packFrame(engineOutput(wild, width, height, c.settings));
            EXPECT_TRUE(read("out.raw") == expected) << size << " " << c.options;
        }
    }
}

// Rebuilds by hand what the command should do with a planar stream: convert the picture to YC,
// filter it, convert it back. The width of 45 is odd, so with 4:2:2 the last chroma sample of a
// row stands for a single pixel.
TEST_F(CommandTest, Y4mOutputIsTheEngineOutputConvertedBack) {
    const PictureFormat format{45, 30, ZIDIZAZ_CHROMA_422, 10, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", pictureLikeY4m(format, "C422p10", 1));
    for (const auto& [options, settings] :
         {std::pair<std::string, zidizaz_settings>{"", settingsOf(50, 50, 0, 0)}, {"--high-band", settingsOf(50, 50, 0, 1)}}) {
        const CommandResult result = run("$ZIDIZAZ -q " + options + " < in.y4m > out.y4m");
        ASSERT_EQ(result.status, 0) << result.stderrText;
        const std::string source = framesOf(read("in.y4m"), format.frameBytes()).at(0);
        std::vector<zidizaz_yc_pixel> frame;
        fromPayload(format, source, frame);
        const std::vector<zidizaz_yc_pixel> filtered = engineOutput(frame, 45, 30, settings);
        std::string expected;
        toPayload(format, filtered, expected);
        const std::string output = read("out.y4m");
        // The stream header must come back as it was written, without fields added or dropped.
        EXPECT_EQ(output.substr(0, output.find('\n')), "YUV4MPEG2 W45 H30 C422p10");
        EXPECT_TRUE(framesOf(output, format.frameBytes()).at(0) == expected) << options;
        // Guards the check above: if the filter left this picture alone, a command that merely
        // copied its input would pass as well.
        EXPECT_NE(expected, source);
    }
}

// 4:1:1 streams (C411, the layout of NTSC DV) at every level: the library's
// conversion around the engine, byte for byte, at widths whose last chroma
// sample covers four, three, two and one pixels, limited and full range.
class FourOneOneStreamTest : public CommandFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(FourOneOneStreamTest, IsTheEngineOutputConvertedBack) {
    zidizaz_isa isa = ZIDIZAZ_ISA_BEST;
    ASSERT_EQ(zidizaz_isa_from_name(GetParam(), &isa), ZIDIZAZ_OK);
    // The levels are compared as numbers, which relies on the enumeration running from the lowest
    // to the highest. A level above the best one of this machine is skipped rather than failed.
    if (isa > zidizaz_best_isa()) GTEST_SKIP() << GetParam() << ": not on this machine";
    struct Case {
        PictureFormat format;
        const char* parameters;
    };
    // The widths leave remainders 0, 3, 2 and 1 when divided by four: 720 = 4 x 180, 43 = 4 x 10 +
    // 3, 182 = 4 x 45 + 2 and 37 = 4 x 9 + 1. The last chroma sample of a row therefore covers
    // four, three, two and one pixels in turn. Keep these remainders when changing a width.
    const Case cases[] = {
        {PictureFormat{720, 48, ZIDIZAZ_CHROMA_411, 8, ZIDIZAZ_RANGE_LIMITED}, "F30000:1001 Ib A8:9 C411"},
        {PictureFormat{43, 30, ZIDIZAZ_CHROMA_411, 8, ZIDIZAZ_RANGE_LIMITED}, "C411"},
        {PictureFormat{182, 17, ZIDIZAZ_CHROMA_411, 8, ZIDIZAZ_RANGE_FULL}, "C411 XCOLORRANGE=FULL"},
        {PictureFormat{37, 9, ZIDIZAZ_CHROMA_411, 8, ZIDIZAZ_RANGE_LIMITED}, "C411"},
    };
    for (const Case& c : cases) {
        const PictureFormat& format = c.format;
        write("in.y4m", pictureLikeY4m(format, c.parameters, 2));
        const CommandResult result = run(std::string("$ZIDIZAZ -q --isa ") + GetParam() + " --threads 3 in.y4m -o out.y4m");
        ASSERT_EQ(result.status, 0) << result.stderrText;
        const std::string output = read("out.y4m");
        EXPECT_EQ(output.substr(0, output.find('\n')), "YUV4MPEG2 W" + std::to_string(format.width) + " H" +
                                                        std::to_string(format.height) + " " + c.parameters);
        const std::vector<std::string> sources = framesOf(read("in.y4m"), format.frameBytes());
        const std::vector<std::string> written = framesOf(output, format.frameBytes());
        // Must stop the test when it fails, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(written.size(), sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i) {
            std::vector<zidizaz_yc_pixel> frame;
            fromPayload(format, sources[i], frame);
            std::string expected;
            toPayload(format, engineOutput(frame, format.width, format.height, settingsOf(50, 50, 0, 0)), expected);
            EXPECT_TRUE(written[i] == expected) << format.width << "x" << format.height << " frame " << i;
            // A frame the filter does not change would make the comparison above pass for a plain
            // copy too.
            EXPECT_NE(expected, sources[i]);
        }
    }
}

// The lambda names each instance after its level, so a failure shows as .../avx2 instead of a bare
// index. GoogleTest accepts only letters, digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(EveryLevel, FourOneOneStreamTest, ::testing::Values("reference", "sse2", "avx2", "avx512"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Rows are spread over threads in the filter and in both conversions; the
// stream must come out the same whatever the split, with frames skipped by
// --frames in between (they bypass the pipeline).
TEST_F(CommandTest, OutputDoesNotDependOnTheThreadCount) {
    const std::pair<PictureFormat, std::string> formats[] = {
        {PictureFormat{203, 151, ZIDIZAZ_CHROMA_420, 10, ZIDIZAZ_RANGE_LIMITED}, "C420p10"},
        {PictureFormat{96, 67, ZIDIZAZ_CHROMA_422, 8, ZIDIZAZ_RANGE_LIMITED}, "C422"},
        {PictureFormat{203, 61, ZIDIZAZ_CHROMA_411, 8, ZIDIZAZ_RANGE_LIMITED}, "C411"},
    };
    for (const auto& [format, colourSpace] : formats) {
        write("in.y4m", pictureLikeY4m(format, colourSpace, 4));
        std::string single;
        // One thread must stay first in this list: its output is stored and serves as the
        // reference for the others. Of the four frames, 0, 2 and 3 are filtered and frame 1 is
        // passed through, so a skipped frame has to fall into place between filtered ones.
        for (int threads : {1, 2, 5, 16}) {
            const CommandResult result =
                run("$ZIDIZAZ -q --threads " + std::to_string(threads) + " --frames 0,2-3 in.y4m -o out.y4m");
            ASSERT_EQ(result.status, 0) << result.stderrText;
            if (threads == 1) {
                single = read("out.y4m");
                // Makes sure the reference run really filtered something; otherwise equal outputs
                // would prove nothing about how rows are split.
                EXPECT_FALSE(single == read("in.y4m"));
            } else {
                EXPECT_TRUE(read("out.y4m") == single) << colourSpace << " on " << threads << " threads";
            }
        }
    }
}

// Compares three streams frame by frame: the input, a run that filters all frames and a run with a
// list. A selected frame must equal the one from the full run, and the others must equal the
// input.
TEST_F(CommandTest, FramesOutsideTheListPassThroughUntouched) {
    const PictureFormat format{40, 24, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", pictureLikeY4m(format, "C420jpeg", 5));
    ASSERT_EQ(run("$ZIDIZAZ -q in.y4m -o all.y4m").status, 0);
    // The list "1,3-" has a single frame and an open range. Of the five frames numbered from 0 it
    // selects 1, 3 and 4, hence "3 filtered" in the summary.
    const CommandResult result = run("$ZIDIZAZ in.y4m -o some.y4m --frames 1,3-");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_TRUE(contains(result.stderrText, "5 frames (3 filtered)")) << result.stderrText;
    const std::vector<std::string> input = framesOf(read("in.y4m"), format.frameBytes());
    const std::vector<std::string> all = framesOf(read("all.y4m"), format.frameBytes());
    const std::vector<std::string> some = framesOf(read("some.y4m"), format.frameBytes());
    ASSERT_EQ(some.size(), 5u);
    for (int frame = 0; frame < 5; ++frame) {
        const bool selected = frame == 1 || frame >= 3;
        EXPECT_TRUE(some[frame] == (selected ? all[frame] : input[frame])) << "frame " << frame;
        // If the filter changed nothing in a frame, its selected and unselected versions would be
        // the same and the check above could not tell them apart.
        EXPECT_NE(all[frame], input[frame]) << "frame " << frame << " is not changed by the filter at all";
    }

    // A range that starts after the last frame is not an error: the exit status is 0, a warning is
    // given and the stream is copied unchanged.
    const CommandResult none = run("$ZIDIZAZ in.y4m -o none.y4m --frames 50-");
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(contains(none.stderrText, "warning: --frames selected none of the 5 frames")) << none.stderrText;
    EXPECT_EQ(read("none.y4m"), read("in.y4m"));
}

TEST_F(CommandTest, WarnsAboutSixteenBitAndInterlacedStreamsOnce) {
    const PictureFormat deep{9, 7, ZIDIZAZ_CHROMA_444, 16, ZIDIZAZ_RANGE_LIMITED};
    write("deep.y4m", y4mStream(deep, "C444p16 It", 3, 5));
    // -q is given on purpose: it silences the summary and progress, but the warnings checked below
    // must still appear.
    const CommandResult result = run("$ZIDIZAZ -q --threshold 0 deep.y4m -o out.y4m");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_TRUE(contains(result.stderrText, "warning: C444p16: 16-bit samples are reduced to the 12-bit scale"));
    const std::string interlaced = "warning: the stream is interlaced (It)";
    const std::size_t first = result.stderrText.find(interlaced);
    ASSERT_NE(first, std::string::npos) << result.stderrText;
    // Searches again from just behind the first hit. With three frames in the stream, a warning
    // given per frame would be found a second time.
    EXPECT_EQ(result.stderrText.find(interlaced, first + 1), std::string::npos);
    // Only the sizes are compared, as samples reduced to the 12-bit scale need not return with
    // their old bytes even at threshold 0.
    EXPECT_EQ(read("out.y4m").size(), read("deep.y4m").size());
}

// 10- and 12-bit samples sit in 16 bits; codes above the depth's largest
// are read as that largest code, so --threshold 0 no longer gives them back.
// That used to happen without a word.
TEST_F(CommandTest, CodesAboveTheBitDepthAreReportedOnceWithFrameAndPlane) {
    const PictureFormat format{4, 4, ZIDIZAZ_CHROMA_420, 10, ZIDIZAZ_RANGE_LIMITED};
    std::string stream = y4mStream(format, "C420p10", 3, 9);
    // sizeof "FRAME" is 6, as it counts the terminating zero, and that equals the length of the
    // header line "FRAME" with its line end. frameStart is thus the first picture byte of frame 0.
    // A frame holds 32 bytes of Y and 8 each of Cb and Cr, 48 in all, so frameStep is 54.
    const std::size_t frameStart = stream.find('\n') + 1 + sizeof "FRAME";
    const std::size_t frameStep = sizeof "FRAME" + format.frameBytes();
    const std::size_t cbOffset = 4 * 4 * 2;  // the Y plane: 4 x 4 samples of two bytes
    // Samples are stored low byte first, so the + 1 reaches the high byte. A high byte of 4 makes
    // the code at least 1024, just over the limit, whatever the low byte is.
    stream[frameStart + frameStep + cbOffset + 1] = '\x04';      // frame 1, Cb: 0x04xx > 1023
    stream[frameStart + 2 * frameStep + 1] = '\xff';             // frame 2, Y
    write("in.y4m", stream);
    const CommandResult result = run("$ZIDIZAZ -q --threshold 0 in.y4m -o out.y4m");
    EXPECT_EQ(result.status, 0) << result.stderrText;
    EXPECT_TRUE(contains(result.stderrText, "warning: frame 1, plane Cb: codes above 1023, the largest 10-bit code, are "
                                            "read as 1023")) << result.stderrText;
    // Frame 2 has a code that is too large as well, but the warning is given once per run, for the
    // first frame concerned.
    EXPECT_FALSE(contains(result.stderrText, "frame 2")) << result.stderrText;
    // Every frame with such codes, not only the first, comes back with them
    // at the largest code (those without keep their bytes).
    std::string clamped = stream;
    // The two damaged samples are expected as 0x03ff, which is 1023, again with the low byte
    // first. The rest of the stream is expected unchanged, headers included.
    for (const std::size_t word : {frameStart + frameStep + cbOffset, frameStart + 2 * frameStep}) {
        clamped[word] = '\xff';
        clamped[word + 1] = '\x03';
    }
    EXPECT_TRUE(read("out.y4m") == clamped);

    // Frames that --frames leaves alone keep their bytes, whatever they are.
    const CommandResult skipped = run("$ZIDIZAZ -q --threshold 0 --frames 0 in.y4m -o out.y4m");
    // Frames 1 and 2 are outside the list and are not converted, so their large codes cause
    // neither a warning nor a change.
    EXPECT_EQ(skipped.stderrText, "");
    EXPECT_TRUE(read("out.y4m") == stream);
}

// The total is estimated from the size of the input; frame headers with
// parameters used to count as plain "FRAME" ones ("frame 1/244" for 50).
TEST_F(CommandTest, TheProgressTotalAllowsForLongFrameHeaders) {
    const PictureFormat format{16, 16, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", y4mStream(format, "", 50, 1, "FRAME X" + std::string(1500, 'y')));
    // script runs the command on a pseudo-terminal, which is what makes it show progress. Its -e
    // option passes on the command's exit status. The terminal's output, error messages included,
    // arrives on standard output, so that is the text to search.
    const CommandResult result = run("script -qec \"$ZIDIZAZ in.y4m -o out.y4m\" /dev/null");
    ASSERT_EQ(result.status, 0) << result.stdoutText;
    // Each frame takes 1508 bytes of header line and 384 of picture, 1892 in all, against 390 with
    // a plain header. An estimate based on the plain size would come out several times too high; 1
    // of 50 frames is 2%.
    EXPECT_TRUE(contains(result.stdoutText, "frame 1/50 (2%)")) << result.stdoutText;
}

TEST_F(CommandTest, SummaryOnStderrNothingButTheStreamOnStdoutQuietSilences) {
    const PictureFormat format{16, 16, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", y4mStream(format, "", 3, 1));
    const CommandResult plain = run("$ZIDIZAZ --threshold 0 < in.y4m");
    EXPECT_EQ(plain.status, 0);
    EXPECT_TRUE(plain.stdoutText == read("in.y4m"));
    EXPECT_TRUE(contains(plain.stderrText, "zidizaz: 3 frames in ")) << plain.stderrText;
    // A carriage return is how the status line redraws itself. Standard error is a file here, not
    // a terminal, so none may appear.
    EXPECT_FALSE(contains(plain.stderrText, "\r"));
    const CommandResult quiet = run("$ZIDIZAZ --quiet < in.y4m > out.y4m");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.stderrText, "");
}

TEST_F(CommandTest, OnATerminalTheStatusLineShowsProgressAndNoStreamIsReadOrWrittenThere) {
    // 150 frames of 128x96 take the filter well over a quarter of a second.
    const PictureFormat format{128, 96, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", pictureLikeY4m(format, "C420jpeg", 150));
    // The run must last long enough for the status line to be redrawn with an estimate of the time
    // left. If the filter gets much faster, raise the number of frames.
    const CommandResult result = run("script -qec \"$ZIDIZAZ in.y4m -o out.y4m\" /dev/null");
    ASSERT_EQ(result.status, 0) << result.stdoutText;
    EXPECT_TRUE(contains(result.stdoutText, "\rframe ")) << result.stdoutText;
    EXPECT_TRUE(contains(result.stdoutText, "/150 (")) << result.stdoutText;
    EXPECT_TRUE(contains(result.stdoutText, "ETA ")) << result.stdoutText;
    EXPECT_TRUE(contains(result.stdoutText, "zidizaz: 150 frames in ")) << result.stdoutText;

    // No -o is given, so the stream would go to the pseudo-terminal; the command must refuse with
    // status 2 instead of filling the screen with picture data. The next run names an output but
    // no input, which makes the terminal its input, and that is refused too.
    const CommandResult toTerminal = run("script -qec \"$ZIDIZAZ in.y4m\" /dev/null");
    EXPECT_EQ(toTerminal.status, 2);
    EXPECT_TRUE(contains(toTerminal.stdoutText, "standard output is a terminal")) << toTerminal.stdoutText;
    const CommandResult fromTerminal = run("script -qec \"$ZIDIZAZ -o out.y4m\" /dev/null");
    EXPECT_EQ(fromTerminal.status, 2);
    EXPECT_TRUE(contains(fromTerminal.stdoutText, "standard input is a terminal")) << fromTerminal.stdoutText;
}

// The threads a run really has, counted by the system while it waits for
// more input (the stream's frames are written, the input is still open):
// --threads 0 and no --threads at all run as many as --threads with the
// machine's core count (at most 1024), not as many as --threads 1.
TEST_F(CommandTest, ThreadsZeroAndNoOptionRunOneThreadPerCore) {
    // hardware_concurrency may return 0 when the count is unknown, so the lower bound is needed to
    // get a usable value for --threads.
    const int cores = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 1024u));
    const PictureFormat format{320, 240, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", y4mStream(format, "", 2, 3));
    const std::string streamBytes = std::to_string(read("in.y4m").size());
    const auto threadsOfARun = [&](const std::string& options) {
        // Opening a fifo waits for the other end, so the command starts in the background and exec
        // 3> feed then releases both. Descriptor 3 stays open to keep the input from ending. The
        // loop waits up to 400 x 0.05 = 20 seconds until the unfinished output is as long as the
        // input, by which time the threads have been started, and the entries in /proc/$pid/task
        // are counted. Closing the fifo and waiting for the process come last.
        const CommandResult result = run(
            "mkfifo feed; $ZIDIZAZ -q " + options + " -o out.y4m < feed & pid=$!; exec 3> feed; cat in.y4m >&3; "
            "for i in $(seq 400); do [ \"$(cat *.zidizaz-unfinished-* 2>/dev/null | wc -c)\" = " + streamBytes +
            " ] && echo written && break; sleep 0.05; done; ls /proc/$pid/task | wc -l; kill -TERM $pid; exec 3>&-; "
            "wait $pid; rm feed");
        // rfind with position 0 tests for a prefix. Without the line "written" the wait ran out,
        // and the count may have been taken too early.
        EXPECT_EQ(result.stdoutText.rfind("written\n", 0), 0u) << options << ": " << result.stderrText;
        // The script prints "written" first and the count on the line after it.
        return std::atoi(result.stdoutText.substr(result.stdoutText.find('\n') + 1).c_str());
    };
    const int perCore = threadsOfARun("--threads " + std::to_string(cores));
    // Holds on a machine with one core as well: a run is expected to have more than one thread
    // even with --threads 1.
    EXPECT_GT(perCore, 1);
    EXPECT_EQ(threadsOfARun("--threads 0"), perCore);
    EXPECT_EQ(threadsOfARun(""), perCore);
    // With a single core, --threads 1 is the same run as perCore, so the counts would be equal and
    // a strict comparison would fail.
    if (cores > 1) {
        EXPECT_LT(threadsOfARun("--threads 1"), perCore);
    }
}

TEST_F(CommandTest, ClosedPipeDownstreamEndsTheRunQuietly) {
    const PictureFormat format{320, 240, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    // Six frames of 115200 bytes are far more than a pipe holds by default on Linux (64 KiB). The
    // command is therefore still writing when head has taken its 1000 bytes and gone.
    write("in.y4m", y4mStream(format, "", 6, 2));
    // One thread and many, whatever the machine's core count.
    for (const char* threads : {"1", "8"}) {
        // The exit status of a pipeline is normally that of its last command, here head.
        // PIPESTATUS[0] gives that of the command under test, which bash reports as 128 + 13 = 141
        // when the signal ended it.
        const CommandResult result = run(std::string("$ZIDIZAZ --threads ") + threads +
                                         " --threshold 0 in.y4m | head -c 1000 > /dev/null; exit ${PIPESTATUS[0]}");
        EXPECT_EQ(result.status, 128 + 13) << threads;  // SIGPIPE, as for every tool in a pipe
        EXPECT_EQ(result.stderrText, "") << threads;
    }
}

TEST_F(CommandTest, AnInterruptedRunLeavesTheExistingOutputAndNoTemporaryFile) {
    const PictureFormat format{16, 16, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", y4mStream(format, "", 2, 2));
    write("out.y4m", "precious");
    // The input stays open after its first frames, so the run is still going when it is stopped.
    const CommandResult result = run(
        "mkfifo feed; $ZIDIZAZ -o out.y4m < feed & pid=$!; exec 3> feed; cat in.y4m >&3; "
        "for i in $(seq 100); do ls -A | grep -q zidizaz- && echo writing && break; sleep 0.05; done; "
        "kill -TERM $pid; wait $pid; echo $?; exec 3>&-; rm feed");
    // "writing" shows that the temporary file did exist before the signal, without which its
    // absence later would mean nothing. 143 is 128 + 15, the status for SIGTERM.
    EXPECT_EQ(result.stdoutText, "writing\n143\n");
    EXPECT_EQ(read("out.y4m"), "precious");
    // The script removes the fifo itself, so anything beyond these two names was left by the
    // command.
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"in.y4m", "out.y4m"}));
}

TEST_F(CommandTest, OutputFilesGetTheUsualPermissionsAndDevicesAreWrittenDirectly) {
    const PictureFormat format{16, 16, ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED};
    write("in.y4m", y4mStream(format, "", 1, 2));
    ASSERT_EQ(run("umask 027; $ZIDIZAZ -q in.y4m -o new.y4m").status, 0);
    struct stat status {};
    ASSERT_EQ(::stat(file("new.y4m").c_str(), &status), 0);
    // A new file should get the mode any program's output gets: 0666 with the bits of umask 027
    // taken away is 0640. The command writes to a temporary file first, and a private mode of that
    // file must not show up here.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    ASSERT_EQ(run("chmod 604 new.y4m; $ZIDIZAZ -q in.y4m -o new.y4m").status, 0);
    ASSERT_EQ(::stat(file("new.y4m").c_str(), &status), 0);
    // The output exists this time, and its mode must survive the replacement. 0604 is an unusual
    // mode, so it is not likely to come out by way of a umask.
    EXPECT_EQ(status.st_mode & 0777, 0604u);
    EXPECT_EQ(run("$ZIDIZAZ -q in.y4m -o /dev/null").status, 0);
}

TEST_F(CommandTest, HelpAndVersion) {
    const CommandResult help = run("$ZIDIZAZ --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.stdoutText, "Usage: zidizaz [OPTIONS] [INPUT|-] [-o OUTPUT|-]"));
    const CommandResult version = run("$ZIDIZAZ --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(contains(version.stdoutText, "zidizaz ")) << version.stdoutText;
}

struct ErrorCase {
    const char* name;
    std::string input;      // written to in.y4m
    std::string arguments;  // the output is out.y4m
    // In these cases 2 stands for a command line that cannot be carried out, such as --strength
    // 500, and 1 for a stream or file that cannot be used, such as an empty input.
    int status;
    // Pieces that must each occur in standard error; their order is not checked.
    std::vector<std::string> message;
};

// 24 bytes are one 4x4 picture in 8-bit 4:2:0: 16 for Y and 4 each for Cb and Cr.
std::string frameOf4x4(char fill) { return "FRAME\n" + std::string(24, fill); }

std::vector<ErrorCase> errorCases() {
    // This header line is 25 bytes long and a good frame 30, and the byte offsets in the expected
    // messages follow from that: frame 0 starts at 25, its picture at 31 and frame 1 at 55. A
    // change to the header shifts all of them.
    const std::string header = "YUV4MPEG2 W4 H4 C420jpeg\n";
    const std::string goodFrame = frameOf4x4('\x80');
    // Literals such as "\x9b" "31m" are split because a hex escape takes in all hex digits that
    // follow it. The frame limits are tried separately: 20000x1 has few pixels but too long a
    // side, while 16384x16384 keeps to the side limit and has too many pixels.
    return {
#ifdef ZIDIZAZ_HAVE_LIBAV
        {"no video", std::string("\0\0\x01\xBA mpeg", 10), "in.y4m -o out.y4m", 1,
         {"'in.y4m' is no video file: it starts with \"\\x00\\x00\\x01\\xba mpeg\\x00\", which is neither a YUV4MPEG2 "
          "stream nor a container"}},
#else
        {"not YUV4MPEG2", std::string("\0\0\x01\xBA mpeg", 10), "in.y4m -o out.y4m", 1,
         {"'in.y4m' is not a YUV4MPEG2 stream: it starts with \"\\x00\\x00\\x01\\xba mpeg\"", "ffmpeg -i INPUT -f yuv4mpegpipe -"}},
#endif
        {"empty", "", "in.y4m -o out.y4m", 1, {"'in.y4m' is empty"}},
        {"no end of header", "YUV4MPEG2 W4 H4", "in.y4m -o out.y4m", 1,
         {"the YUV4MPEG2 stream header at byte offset 0 is cut short"}},
        {"endless header", "YUV4MPEG2 W4 H4 " + std::string(70000, 'X'), "in.y4m -o out.y4m", 1,
         {"the YUV4MPEG2 stream header at byte offset 0 is longer than 65536 bytes"}},
        {"endless frame header", header + "FRAME " + std::string(70000, 'X'), "in.y4m -o out.y4m", 1,
         {"the header of frame 0 at byte offset 25 is longer than 65536 bytes"}},
        {"missing field", "YUV4MPEG2 W4 C420\n", "in.y4m -o out.y4m", 1, {"header field H", "missing"}},
        {"bad field", "YUV4MPEG2 W4 H4x\n", "in.y4m -o out.y4m", 1, {"header field H (byte offset 13)", "'4x'"}},
        {"unsupported field", "YUV4MPEG2 W4 H4 C410\n", "in.y4m -o out.y4m", 1,
         {"header field C (byte offset 16)", "'410' is not supported"}},
        {"too large", "YUV4MPEG2 W16384 H16384\n" + goodFrame, "in.y4m -o out.y4m", 1,
         {"frame size 16384x16384 is too large: 268435456 pixels is more than the 67108864", "would take about 2.1 GB"}},
        {"too wide", "YUV4MPEG2 W20000 H1\n" + goodFrame, "in.y4m -o out.y4m", 1,
         {"frame size 20000x1 is too large: 20000 pixels a side is more than the 16384 the command accepts"}},
        {"raw size empty", "", "--raw-yc 0x5 in.y4m -o out.y4m", 2, {"frame size 0x5 is empty"}},
        {"raw side too long", "", "--raw-yc 16385x1 in.y4m -o out.y4m", 2, {"16385 pixels a side"}},
        {"long header with its end of line", "YUV4MPEG2 W4 H4 " + std::string(70000, 'X') + "\n" + goodFrame,
         "in.y4m -o out.y4m", 1, {"is longer than 65536 bytes, the most a header line may have"}},
        // Bytes of the stream never reach the terminal as they are.
        {"escape sequence in C", "YUV4MPEG2 W4 H4 C\x1b]0;owned\x07\n", "in.y4m -o out.y4m", 1,
         {"colour space '\\x1b]0;owned\\x07' is not supported"}},
        {"CRLF header", "YUV4MPEG2 W4 H4 C420jpeg\r\n", "in.y4m -o out.y4m", 1, {"colour space '420jpeg\\r'"}},
        {"escape sequence in W", "YUV4MPEG2 W4\x1b[2J H4\n", "in.y4m -o out.y4m", 1, {"'4\\x1b[2J' is not a positive"}},
        {"escape sequence in XCOLORRANGE", "YUV4MPEG2 W4 H4 XCOLORRANGE=\x9b" "31m\n", "in.y4m -o out.y4m", 1,
         {"'\\x9b" "31m' is neither LIMITED nor FULL"}},
        {"long field", "YUV4MPEG2 W4 H4 C" + std::string(500, 'A') + "\n", "in.y4m -o out.y4m", 1,
         {"colour space '" + std::string(40, 'A') + "... (500 bytes)'"}},
        {"escape sequence in a frame header", header + "\x1b[2J\n", "in.y4m -o out.y4m", 1, {"found \"\\x1b[2J\\n"}},
        {"truncated first frame", header + "FRAME\n" + std::string(10, 'x'), "in.y4m -o out.y4m", 1,
         {"frame 0 is truncated", "24 bytes of picture data start at byte offset 31",
          "ends after 10 of them (at byte offset 41)"}},
        {"bad frame header", header + goodFrame + "FRAMX\n" + std::string(24, 'x'), "in.y4m -o out.y4m", 1,
         {"frame 1 (byte offset 55): expected a \"FRAME\" header, found \"FRAMX\"", "may not match the size"}},
        {"frame too long", header + "FRAME\n" + std::string(30, 'x'), "in.y4m -o out.y4m", 1,
         {"frame 1 (byte offset 55): expected a \"FRAME\" header"}},
        {"raw truncated first frame", std::string(20, 'x'), "--raw-yc 2x2 in.y4m -o out.y4m", 1,
         {"frame 0 is truncated", "24 bytes of picture data start at byte offset 0"}},
        {"bad option value", header + goodFrame, "--strength 500 in.y4m -o out.y4m", 2,
         {"--strength: 500 is outside -1 to 200", "Try 'zidizaz --help'"}},
        {"bad frame list", header + goodFrame, "--frames 1-x in.y4m -o out.y4m", 2, {"--frames: '1-x'"}},
        {"negative threads", header + goodFrame, "--threads -1 in.y4m -o out.y4m", 2,
         {"--threads: -1 is outside the range 0 to 1024"}},
        {"missing input", "", "nosuch.y4m -o out.y4m", 1,
         {"cannot open input 'nosuch.y4m': No such file or directory"}},
        {"output is the input", header + goodFrame, "in.y4m -o ./in.y4m", 1,
         {"output './in.y4m' is the input file"}},
        {"output redirected onto the input", header + goodFrame, "in.y4m >> in.y4m", 1,
         {"standard output is the input file"}},
        {"unwritable output", header + goodFrame, "in.y4m -o no/such/dir/out.y4m", 1,
         {"cannot create output 'no/such/dir/out.y4m'", "No such file or directory"}},
        {"output is a directory", header + goodFrame, "in.y4m -o .", 1, {"output '.' is a directory"}},
        {"full disk", header + goodFrame, "in.y4m -o /dev/full", 1,
         {"cannot write '/dev/full' at byte offset 0: No space left on device"}},
        {"snapshot beyond the end", header + goodFrame + goodFrame, "snapshot in.y4m --frame 5 -o out.png", 1,
         {"--frame 5: 'in.y4m' has only 2 frames"}},
        {"snapshot of a damaged stream", header + "FRAME\n", "snapshot in.y4m --frame 0 -o out.png", 1,
         {"frame 0 is truncated"}},
        {"snapshot to a name that is no PNG", header + goodFrame, "snapshot in.y4m --frame 0 -o out.y4m", 2,
         {"-o out.y4m: a snapshot is a PNG picture"}},
        {"snapshot crop outside the frame", header + goodFrame, "snapshot in.y4m --frame 0 --crop 2,0,3,4 -o out.png",
         2, {"--crop 2,0,3,4 does not lie inside the 4x4 frame"}},
        {"snapshot too large to draw", "YUV4MPEG2 W2048 H2048 C420jpeg\nFRAME\n" + std::string(2048 * 2048 * 3 / 2, '\x80'),
         "snapshot in.y4m --frame 0 --zoom 3 -o out.png", 2, {"--zoom 3 on 2048x2048 pixels makes panels too large", "--crop"}},
    };
}

TEST_F(CommandTest, EveryFaultIsNamedAndLeavesNoOutputBehind) {
    for (const ErrorCase& c : errorCases()) {
        // Each fault is tried with and without an earlier output file, because a failed run must
        // neither create one nor damage the one that is there.
        for (const bool outputExists : {false, true}) {
            write("in.y4m", c.input);
            if (outputExists) write("out.y4m", "precious");
            // Taken after the input is written and before the run, so a leftover temporary file or
            // a partial out.png shows up as a difference as well.
            const std::vector<std::string> before = dir_.entries();
            const CommandResult result = run("$ZIDIZAZ " + c.arguments);
            EXPECT_EQ(result.status, c.status) << c.name << ": " << result.stderrText;
            for (const std::string& part : c.message) {
                EXPECT_TRUE(contains(result.stderrText, "zidizaz: ")) << c.name;
                EXPECT_TRUE(contains(result.stderrText, part)) << c.name << ": " << result.stderrText;
            }
            EXPECT_EQ(dir_.entries(), before) << c.name;
            if (outputExists) {
                EXPECT_EQ(read("out.y4m"), "precious") << c.name;
            }
            // Matters most for the cases where the output is the input file itself: the command
            // has to notice this before it writes anything.
            EXPECT_EQ(read("in.y4m"), c.input) << c.name;
            EXPECT_EQ(result.stdoutText, "") << c.name;
            const bool controlBytes = std::any_of(result.stderrText.begin(), result.stderrText.end(), [](char b) {
                // char may be signed, and then bytes from 0x80 up would be negative and count as
                // below 0x20; the cast prevents that. Line ends are allowed, DEL is not.
                return (static_cast<unsigned char>(b) < 0x20 && b != '\n') || b == '\x7f';
            });
            EXPECT_FALSE(controlBytes) << c.name << ": " << result.stderrText;
            // Clears the way for the next round, which may need to start without an output. On
            // rounds where the file does not exist the call fails, and that is of no concern.
            std::remove(file("out.y4m").c_str());
        }
    }
}

// A capture cut short ends inside a frame. The whole frames before it are
// kept, to a file as to standard output, a warning says where the input
// ends, and the exit status 3 says that it was incomplete. (It used to throw
// away everything written to -o, and write all of it to standard output.)
TEST_F(CommandTest, AnIncompleteLastFrameKeepsTheWholeFramesBeforeIt) {
    const std::string header = "YUV4MPEG2 W4 H4 C420jpeg\n";
    const std::string goodFrame = frameOf4x4('\x80');
    struct Case {
        const char* name;
        std::string input;
        std::string options;
        // The header of 25 bytes plus 30 for each whole frame gives 55 for one frame and 85 for
        // two. Raw 2x2 frames have no headers and take 24 bytes each, so 30 bytes of input keep
        // 24, and 58 keep 48.
        std::size_t keptBytes;  // the input's bytes the output holds
        std::vector<std::string> message;
    };
    const Case cases[] = {
        {"picture data cut short", header + goodFrame + goodFrame + "FRAME\n" + std::string(23, 'x'), "", 85,
         {"frame 2 is truncated", "start at byte offset 91", "ends after 23 of them", "frames 0–1"}},
        {"many threads", header + goodFrame + goodFrame + "FRAME\n" + std::string(23, 'x'), "--threads 8", 85,
         {"frame 2 is truncated", "frames 0–1"}},
        {"frame header cut short", header + goodFrame + "FRAME", "", 55,
         {"frame 1 (byte offset 55) is truncated", "inside its \"FRAME\" header", "frame 0"}},
        {"frame magic cut short", header + goodFrame + "FRA", "", 55, {"frame 1 (byte offset 55) is truncated"}},
        {"frame parameters cut short", header + goodFrame + "FRAME Ixyz", "", 55,
         {"the header of frame 1 at byte offset 55 is cut short"}},
        {"raw", std::string(30, 'x'), "--raw-yc 2x2", 24,
         {"frame 1 is truncated", "24 bytes of picture data start at byte offset 24"}},
        {"raw, two filter lanes", std::string(2 * 24 + 10, 'x'), "--raw-yc 2x2 --threads 8", 48,
         {"frame 2 is truncated", "frames 0–1"}},
    };
    for (const Case& c : cases) {
        write("in.y4m", c.input);
        // Both ways of writing must give the same result. With -o the earlier "precious" file is
        // replaced here, unlike after a fault that leaves no whole frame.
        for (const char* output : {"-o out.y4m", "> out.y4m"}) {
            write("out.y4m", "precious");
            // Threshold 0 makes the frames come back unchanged, so the expected output is just the
            // first keptBytes bytes of the input.
            const CommandResult result = run("$ZIDIZAZ -q --threshold 0 " + c.options + " in.y4m " + output);
            EXPECT_EQ(result.status, 3) << c.name << ", " << output << ": " << result.stderrText;
            EXPECT_TRUE(contains(result.stderrText, "zidizaz: warning: ")) << c.name;
            EXPECT_TRUE(contains(result.stderrText, "the output holds the whole frames before it")) << c.name;
            for (const std::string& part : c.message) {
                EXPECT_TRUE(contains(result.stderrText, part)) << c.name << ": " << result.stderrText;
            }
            EXPECT_TRUE(read("out.y4m") == c.input.substr(0, c.keptBytes)) << c.name << ", " << output;
            // The temporary file must be gone although the run did not end with status 0.
            EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"in.y4m", "out.y4m"})) << c.name;
        }
    }
}

}  // namespace
}  // namespace zidizaz::cli::testing
