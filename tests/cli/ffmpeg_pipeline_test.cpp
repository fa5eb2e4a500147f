// SPDX-License-Identifier: BSD-2-Clause
// The command between real ffmpeg processes: the photograph of the samples
// folder encoded as coarse MPEG-2, decoded into zidizaz, and its output read
// back by ffmpeg.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "command_runner.h"
#include "tests/support/suite_setup.h"

namespace zidizaz::cli::testing {
namespace {

// Both sides are whole multiples of 8, so no frame carries a partial block at its edge. The crop
// filter in the suite's set-up spells out the same 448 and 336; change them together.
constexpr int kWidth = 448;
constexpr int kHeight = 336;
// The crop window moves 8 pixels right and 20 down per frame. By frame 7 it sits at x 56, y 140,
// so the full pan needs a picture of at least 504 by 476.
constexpr int kFrames = 8;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class FfmpegPipelineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Stays in scope for the whole set-up, the ASSERT at its end included; SetUp consults the
        // same setup_ before each test.
        const test::SuiteSetup::Recording recording(setup_);
        clipDirectory_ = std::make_unique<ScratchDirectory>();
        // A window panning over the photograph, at MPEG-2's coarsest quantiser.
        const CommandResult encoded = runShell(
            "ffmpeg -v error -y -loop 1 -framerate 25 -i \"$SAMPLES/astronaut.png\" -frames:v " + std::to_string(kFrames) +
                " -vf \"crop=448:336:x='trunc(n*8)':y='trunc(n*20)',format=yuv420p\" -c:v mpeg2video -q:v 31 "
                "-qmin 31 -g 12 clip.m2v && ffmpeg -v error -y -i clip.m2v -f yuv4mpegpipe clip.y4m",
            clipDirectory_->path());
        // The two ffmpeg runs are joined by &&, so a zero status means that both clip.m2v and
        // clip.y4m were written.
        ASSERT_EQ(encoded.status, 0) << "ffmpeg (install it with scripts/install-cli-deps.sh): " << encoded.stderrText;
    }
    static void TearDownTestSuite() { clipDirectory_.reset(); }
    void SetUp() override { setup_.failIfBroken(); }

    // Runs a shell command in the test's own directory, with $clip and $source set to the shared
    // MPEG-2 file and its decoded form. The semicolon after the assignments matters: as a mere
    // prefix to the command they would not yet be set when the shell expands "$clip" in its
    // arguments.
    CommandResult run(const std::string& command) {
        return runShell("clip=" + shellQuote(clipDirectory_->file("clip.m2v")) + " source=" +
                            shellQuote(clipDirectory_->file("clip.y4m")) + "; " + command,
                        dir_.path());
    }
    std::string read(const std::string& name) const { return readFile(dir_.file(name)); }
    static std::string source() { return readFile(clipDirectory_->file("clip.y4m")); }

    // GoogleTest builds a new fixture for each test, so files written by run() can be read back
    // within one test but do not reach the next. The clip directory is static and shared, and
    // tests should just read from it.
    ScratchDirectory dir_;
    static std::unique_ptr<ScratchDirectory> clipDirectory_;
    static test::SuiteSetup setup_;
};

test::SuiteSetup FfmpegPipelineTest::setup_;
std::unique_ptr<ScratchDirectory> FfmpegPipelineTest::clipDirectory_;

// Luma planes of a 4:2:0 8-bit YUV4MPEG2 stream.
std::vector<std::vector<int>> lumaPlanes(const std::string& stream, int width, int height) {
    std::vector<std::vector<int>> planes;
    // The stream header ends at the first newline. An empty stream yields no planes: find returns
    // npos, adding 1 wraps to 0, and the loop does not start.
    std::size_t position = stream.find('\n') + 1;
    // A full luma plane plus two chroma planes of a quarter each, which holds for even sizes: 448
    // x 336 x 3 / 2 = 225792 bytes.
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3 / 2;
    while (position < stream.size()) {
        // Each frame opens with a text line of its own, which has to be skipped before the samples
        // are read.
        position = stream.find('\n', position) + 1;
        std::vector<int> plane(static_cast<std::size_t>(width) * height);
        // Plain char may be signed; without the cast a sample of 200 would become -56 and distort
        // the differences.
        for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<unsigned char>(stream[position + i]);
        planes.push_back(plane);
        // Steps over the chroma as well as the luma, landing on the next frame's text line.
        position += frameBytes;
    }
    return planes;
}

// How much stronger the luma steps across the 8-pixel block grid are than the
// steps inside the blocks: mean |difference| of neighbours across a grid line
// over the mean elsewhere, both directions. 1 means no visible grid.
double blockEdgeRatio(const std::vector<std::vector<int>>& planes, int width, int height) {
    double edge = 0;
    double inner = 0;
    long edgeCount = 0;
    long innerCount = 0;
    for (const std::vector<int>& plane : planes) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int value = plane[static_cast<std::size_t>(y) * width + x];
                if (x > 0) {
                    // Each pixel is compared with its left neighbour, so x = 8 measures the step
                    // from column 7 to 8, across a grid line. A row of 448 gives 55 such steps and
                    // 392 inner ones.
                    const int step = std::abs(value - plane[static_cast<std::size_t>(y) * width + x - 1]);
                    (x % 8 == 0 ? edge : inner) += step;
                    ++(x % 8 == 0 ? edgeCount : innerCount);
                }
                if (y > 0) {
                    const int step = std::abs(value - plane[static_cast<std::size_t>(y - 1) * width + x]);
                    (y % 8 == 0 ? edge : inner) += step;
                    ++(y % 8 == 0 ? edgeCount : innerCount);
                }
            }
        }
    }
    // The means are taken before dividing because inner steps far outnumber edge steps. A mean of
    // 6 on the grid and 4 inside gives 1.5. With no planes the result is NaN, which fails the
    // comparisons made on it.
    return (edge / edgeCount) / (inner / innerCount);
}

TEST_F(FfmpegPipelineTest, TheDocumentedPipelineMakesAnH264FileOfEveryFrame) {
    // Without pipefail the pipeline's status would be that of its last ffmpeg alone, and a failing
    // zidizaz could pass unnoticed.
    const CommandResult result = run(
        "set -o pipefail; ffmpeg -v error -y -i \"$clip\" -f yuv4mpegpipe - | $ZIDIZAZ -q | "
        "ffmpeg -v error -y -i - -c:v libx264 -preset ultrafast clean.mp4 && "
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames "
        "-of csv=p=0 clean.mp4");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_EQ(result.stdoutText, "448,336," + std::to_string(kFrames) + "\n");
}

TEST_F(FfmpegPipelineTest, FfmpegDecodesTheFilteredStreamFrameForFrame) {
    const CommandResult result = run(
        "set -o pipefail; ffmpeg -v error -y -i \"$clip\" -f yuv4mpegpipe - | $ZIDIZAZ -q | "
        "ffmpeg -v error -y -f yuv4mpegpipe -i - -f rawvideo -pix_fmt yuv420p decoded.yuv");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // Raw video has no headers, so the size alone gives the frame count: 8 frames of 225792 bytes
    // are 1806336.
    EXPECT_EQ(read("decoded.yuv").size(), static_cast<std::size_t>(kFrames) * kWidth * kHeight * 3 / 2);
}

TEST_F(FfmpegPipelineTest, ThresholdZeroGivesBackWhatFfmpegWroteInEveryPixelFormat) {
    // Filters before the pixel format, the pixel format, and what the header must say.
    struct Case {
        // A filter ends with its own comma, so it can stand directly before "format="; an empty
        // one leaves the pixel format alone in the chain.
        const char* filter;
        const char* pixelFormat;
        const char* header;
    };
    const Case cases[] = {
        {"", "yuv420p", "C420mpeg2"},
        {"", "yuvj420p", "XCOLORRANGE=FULL"},
        {"", "yuv422p", "C422"},
        {"", "yuv444p", "C444"},
        {"", "yuv411p", "C411"},
        {"", "yuv420p10le", "C420p10"},
        {"", "yuv422p10le", "C422p10"},
        {"", "yuv444p12le", "C444p12"},
        {"", "gray", "Cmono"},
        {"", "gray10le", "Cmono10"},
        {"", "gray12le", "Cmono12"},
        {"scale=447:335,", "yuv420p", "W447 H335"},
        // Odd widths stay at 8 bits: ffmpeg 5.1 writes deeper subsampled chroma
        // of odd widths with rows half a sample short, which no reader accepts.
        {"scale=445:333,", "yuv422p", "W445 H333"},
        {"scale=446:333,", "yuv411p", "W446 H333"},
        {"scale=444:333,", "yuv420p10le", "W444 H333"},
        {"setfield=tff,", "yuv420p", "It"},
    };
    for (const Case& c : cases) {
        // The option -strict -1 lets ffmpeg write the pixel formats outside the YUV4MPEG2
        // standard. On success head supplies the standard output, the header line checked below;
        // if the files differ, cmp's message lands there instead and is shown with the failure.
        const CommandResult result = run(
            std::string("ffmpeg -v error -y -i \"$clip\" -frames:v 2 -vf ") + c.filter + "format=" + c.pixelFormat +
            " -strict -1 -f yuv4mpegpipe in.y4m && $ZIDIZAZ -q --threshold 0 < in.y4m > out.y4m && "
            "cmp in.y4m out.y4m && ffmpeg -v error -y -i out.y4m -f null - && head -n 1 out.y4m");
        EXPECT_EQ(result.status, 0) << c.filter << c.pixelFormat << ": " << result.stderrText << result.stdoutText;
        EXPECT_TRUE(contains(result.stdoutText, c.header)) << c.pixelFormat << ": " << result.stdoutText;
    }
}

TEST_F(FfmpegPipelineTest, FilteringWeakensTheBlockGrid) {
    const double before = blockEdgeRatio(lumaPlanes(source(), kWidth, kHeight), kWidth, kHeight);
    // A clip without a visible grid would leave the filter nothing to weaken, and the comparisons
    // below would prove little.
    ASSERT_GT(before, 1.3) << "the clip should show its blocks";
    ASSERT_EQ(run("$ZIDIZAZ -q < \"$source\" > default.y4m").status, 0);
    ASSERT_EQ(run("$ZIDIZAZ -q --strength 100 --threshold 100 < \"$source\" > strong.y4m").status, 0);
    const double filtered = blockEdgeRatio(lumaPlanes(read("default.y4m"), kWidth, kHeight), kWidth, kHeight);
    const double strong = blockEdgeRatio(lumaPlanes(read("strong.y4m"), kWidth, kHeight), kWidth, kHeight);
    EXPECT_LT(filtered, before);
    EXPECT_LT(strong, filtered);
    RecordProperty("block_edge_ratio_source", std::to_string(before));
    RecordProperty("block_edge_ratio_default", std::to_string(filtered));
    RecordProperty("block_edge_ratio_strong", std::to_string(strong));
}

// A snapshot picture decoded to RGB. With panels under 320 pixels wide the
// text is the font's own size: three title lines of 10 pixels, captions of 10,
// three panels a row, 8 pixels of background around and between everything.
struct SnapshotPicture {
    int panelWidth;
    int panelHeight;
    std::string rgb;

    // Three panels and four gaps: for panels 448 wide, 3 x 448 + 32 = 1376.
    int width() const { return 3 * panelWidth + 4 * 8; }
    // The title block, then two rows of caption, panel and gap: for panels 336 high, 46 + 2 x 354
    // = 754.
    int height() const { return 8 + 30 + 8 + 2 * (10 + panelHeight + 8); }
    // Row y of panel i (source, filtered, difference, mask, high band), as RGB bytes.
    std::string panelRow(int panel, int y) const {
        const int left = 8 + (panel % 3) * (panelWidth + 8);
        // Panel 4 is in column 1 of the second row: with 448 x 336 panels its left is 8 + 456 =
        // 464 and its top 46 + 354 + 10 = 410, the last 10 being its caption.
        const int top = 8 + 30 + 8 + (panel / 3) * (10 + panelHeight + 8) + 10;
        return rgb.substr((static_cast<std::size_t>(top + y) * width() + left) * 3, static_cast<std::size_t>(panelWidth) * 3);
    }
    // Joins the rows without the background between panels, so two panels can be compared as plain
    // strings.
    std::string panel(int index) const {
        std::string pixels;
        for (int y = 0; y < panelHeight; ++y) pixels += panelRow(index, y);
        return pixels;
    }
};

TEST_F(FfmpegPipelineTest, SnapshotShowsLabelledPanelsOfTheFrameOrOfAnEnlargedPart) {
    auto snapshot = [&](const std::string& options, int panelWidth, int panelHeight) {
        const CommandResult result = run("$ZIDIZAZ snapshot \"$source\" --frame 3 -o shot.png " + options +
                                         " && ffprobe -v error -show_entries stream=width,height -of csv=p=0 shot.png && "
                                         "ffmpeg -v error -y -i shot.png -f rawvideo -pix_fmt rgb24 shot.rgb");
        SnapshotPicture picture{panelWidth, panelHeight, {}};
        // A lambda that returns a value cannot use ASSERT, so failures are recorded here and the
        // callers stop on HasFailure() before they cut rows out of a picture that may be too
        // short.
        EXPECT_EQ(result.status, 0) << result.stderrText;
        EXPECT_EQ(result.stdoutText, std::to_string(picture.width()) + "," + std::to_string(picture.height()) + "\n");
        picture.rgb = read("shot.rgb");
        EXPECT_EQ(picture.rgb.size(), static_cast<std::size_t>(picture.width()) * picture.height() * 3);
        return picture;
    };
    const SnapshotPicture whole = snapshot("", kWidth, kHeight);
    ASSERT_FALSE(HasFailure());

    // Columns 40..103 and rows 24..71, every pixel doubled.
    const int zoom = 2;
    const int cropX = 40, cropY = 24, cropWidth = 64, cropHeight = 48;
    std::string enlargedSource;
    for (int y = 0; y < cropHeight * zoom; ++y) {
        // Integer division repeats each source row and column: output rows 0 and 1 both come from
        // row 24, and output row 95 from 24 + 47 = 71.
        const std::string row = whole.panelRow(0, cropY + y / zoom);
        for (int x = 0; x < cropWidth * zoom; ++x) enlargedSource += row.substr(static_cast<std::size_t>(cropX + x / zoom) * 3, 3);
    }
    auto greyPixels = [](const std::string& pixels) {
        std::size_t grey = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 3) grey += pixels[i] == pixels[i + 1] && pixels[i] == pixels[i + 2];
        return grey;
    };
    // Both runs share the checks: each equality is compared with `unchanged`, so it must hold at
    // threshold 0 and must fail at full strength.
    for (const bool unchanged : {true, false}) {
        const std::string settings = unchanged ? "--threshold 0" : "--strength 100 --threshold 100";
        const SnapshotPicture part = snapshot(settings + " --crop 40,24,64,48 --zoom 2", cropWidth * zoom, cropHeight * zoom);
        ASSERT_FALSE(HasFailure()) << settings;
        const std::string source = part.panel(0);
        // The source panel must not depend on the filter settings, so both runs are held to the
        // same enlarged pixels.
        EXPECT_EQ(source, enlargedSource) << settings;
        EXPECT_EQ(part.panel(1) == source, unchanged) << settings;
        // Nothing changed: the difference is mid grey throughout and the mask has no smoothed (amber) pixel.
        const std::string difference = part.panel(2);
        EXPECT_EQ(difference == std::string(difference.size(), '\x80'), unchanged) << settings;
        const std::string mask = part.panel(3);
        // The count is in pixels and the string in bytes, hence the division by 3: a 128 x 96
        // panel has 12288 pixels.
        EXPECT_EQ(greyPixels(mask) == mask.size() / 3, unchanged) << settings;
        EXPECT_NE(part.panel(4), source);
    }
}

}  // namespace
}  // namespace zidizaz::cli::testing
