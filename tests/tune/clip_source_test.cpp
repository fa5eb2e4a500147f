// SPDX-License-Identifier: BSD-2-Clause
// The tuner's plane geometry: the planes of a frame's payload, and of a band
// of its rows, lie where the command's readers put them, in every layout and
// at odd sizes; a 4:1:1 clip's filtered view is the command's output.

#include "tune/clip_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/y4m/picture_format.h"
#include "cli/y4m/y4m_clip.h"
#include "tests/cli/command_runner.h"
#include "tests/cli/test_streams.h"
#include "tune/frame_renderer.h"

namespace zidizaz::tune {
namespace {

// The result counts bytes, not samples, at both bit depths.
std::ptrdiff_t offsetOf(const void* plane, const std::uint8_t* payload) {
    return static_cast<const std::uint8_t*>(plane) - payload;
}

TEST(ClipSourceTest, PlanesLieWhereTheCommandsReadersPutThem) {
    struct Case {
        zidizaz_chroma chroma;
        const char* name;
        std::int32_t chromaWidth;  // of a 45-pixel row
        std::int32_t chromaRows;   // of 7 rows
    };
    // Odd sizes round up: 45 columns give 23 when halved and 12 when quartered, and 7 rows give 4
    // when halved. Mono has no chroma, so its zeros leave only the luma term in the size check.
    const Case cases[] = {
        {ZIDIZAZ_CHROMA_420, "420", 23, 4}, {ZIDIZAZ_CHROMA_422, "422", 23, 7}, {ZIDIZAZ_CHROMA_411, "411", 12, 7},
        {ZIDIZAZ_CHROMA_444, "444", 45, 7}, {ZIDIZAZ_CHROMA_MONO, "mono", 0, 0},
    };
    for (const Case& c : cases) {
        for (const std::int32_t bitDepth : {8, 10}) {
            ClipDescription clip;
            clip.width = 45;
            clip.height = 7;
            clip.chroma = c.chroma;
            clip.bitDepth = bitDepth;
            const cli::PictureFormat format{45, 7, c.chroma, bitDepth, ZIDIZAZ_RANGE_LIMITED};
            const std::string what = std::string(c.name) + " " + std::to_string(bitDepth) + "-bit";
            // A 10-bit sample takes two bytes, so the expected sizes and strides double.
            const std::ptrdiff_t sample = bitDepth > 8 ? 2 : 1;
            EXPECT_EQ(clip.payloadBytes(), format.frameBytes()) << what;
            // Checked against the table as well, so that two sides agreeing on a wrong size still
            // fail. For 8-bit 4:2:0 this is 315 + 2 * 23 * 4 = 499 bytes, and 998 at 10 bits.
            EXPECT_EQ(clip.payloadBytes(), static_cast<std::size_t>((45 * 7 + 2 * c.chromaWidth * c.chromaRows) * sample))
                << what;

            // The sample values don't matter here, as only addresses within the payload are
            // compared.
            const std::vector<std::uint8_t> payload(clip.payloadBytes());
            const zidizaz_planar_frame tuned = planarFrame(clip, payload.data());
            const zidizaz_planar_frame read = format.planesOf(payload.data());
            // For mono only plane 0 is compared.
            const int planes = c.chroma == ZIDIZAZ_CHROMA_MONO ? 1 : 3;
            for (int plane = 0; plane < planes; ++plane) {
                EXPECT_EQ(offsetOf(tuned.data[plane], payload.data()), offsetOf(read.data[plane], payload.data()))
                    << what << ", plane " << plane;
                EXPECT_EQ(tuned.stride[plane], read.stride[plane]) << what << ", plane " << plane;
            }
            // Chroma rows are packed without padding: a 10-bit 4:2:0 row is 23 * 2 = 46 bytes.
            if (planes == 3) EXPECT_EQ(tuned.stride[1], c.chromaWidth * sample) << what;

            // A band from row 4 (a row that starts a 4:2:0 chroma row).
            const std::int32_t factor = chromaRowFactor(clip);
            EXPECT_EQ(factor, c.chroma == ZIDIZAZ_CHROMA_420 ? 2 : 1) << what;
            // The band takes rows 4 to 6, up to the last row of the clip, so in 4:2:0 its final
            // chroma row covers a single luma row.
            const zidizaz_planar_frame band = planarRows(clip, payload.data(), 4, 3);
            EXPECT_EQ(band.height, 3) << what;
            for (int plane = 0; plane < planes; ++plane) {
                // Chroma starts at the band's row divided by the factor: in 4:2:0 that is chroma
                // row 2, which at 8 bits lies 2 * 23 = 46 bytes into its plane.
                const std::int32_t row = plane == 0 ? 4 : 4 / factor;
                EXPECT_EQ(offsetOf(band.data[plane], payload.data()),
                          offsetOf(tuned.data[plane], payload.data()) + row * tuned.stride[plane])
                    << what << ", plane " << plane;
            }
        }
    }
}

TEST(ClipSourceTest, AFourOneOneClipsFilteredViewIsTheCommandsOutput) {
    cli::testing::ScratchDirectory directory;
    // The width is no multiple of 4, so the last chroma sample of each row covers fewer than four
    // pixels.
    const cli::PictureFormat format{203, 37, ZIDIZAZ_CHROMA_411, 8, ZIDIZAZ_RANGE_LIMITED};
    cli::testing::writeFile(directory.file("clip.y4m"), cli::testing::y4mStream(format, "C411", 2, 11));
    // The command is held to the reference level while the view is not, so the comparison below
    // also needs the levels to agree bit for bit.
    const cli::testing::CommandResult run =
        cli::testing::runShell("$ZIDIZAZ -q --isa reference clip.y4m -o out.y4m", directory.path());
    // Stops here on failure, since the clip opened below as out.y4m is what this run writes.
    ASSERT_EQ(run.status, 0) << run.stderrText;
    cli::Y4mClip clip(directory.file("clip.y4m"));
    cli::Y4mClip written(directory.file("out.y4m"));
    EXPECT_EQ(clip.description().chroma, ZIDIZAZ_CHROMA_411);
    EXPECT_EQ(clip.description().payloadBytes(), format.frameBytes());
    // Bands of rows on three threads, the view at the best level.
    FrameRenderer tuned(clip, 3);
    // The command's output is shown as an unfiltered source, so both sides pass through a renderer
    // and are compared as RGBA.
    FrameRenderer shown(written, 1);
    for (const std::int64_t frame : {0, 1}) {
        const std::vector<std::uint8_t> view = tuned.viewRgba(preview::View::kFiltered, frame, defaultSettings());
        EXPECT_TRUE(view == shown.viewRgba(preview::View::kSource, frame, defaultSettings())) << "frame " << frame;
        // The filtered view must also differ from the unfiltered one, or a filter that changed
        // nothing on both sides would pass the check above.
        EXPECT_FALSE(view == tuned.viewRgba(preview::View::kSource, frame, defaultSettings())) << "frame " << frame;
    }
}

}  // namespace
}  // namespace zidizaz::tune
