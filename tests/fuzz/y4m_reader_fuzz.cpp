// SPDX-License-Identifier: BSD-2-Clause
// The YUV4MPEG2 header and frame reader, and the conversion to the working
// format and back, on any bytes. Besides not crashing: a frame converted and
// converted back is the frame (16-bit streams and codes above the depth's
// largest excepted, which the command warns of), --threshold 0 gives the
// bytes back, and one thread filters exactly as three do.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/io/byte_stream.h"
#include "cli/base/cli_error.h"
#include "cli/y4m/code_range.h"
#include "cli/run/frame_pipeline.h"
#include "cli/y4m/stream_source.h"
#include "cli/options.h"
#include "tests/fuzz/fuzz_input.h"

using namespace zidizaz::cli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zidizaz::fuzz::MemoryFile file(data, size);
    InputStream input(file.fd(), "the fuzz input");
    try {
        StreamSource source = openStreamSource(input, std::nullopt);
        const FrameCodec& codec = *source.codec;
        if (codec.payloadBytes() > zidizaz::fuzz::kMaxFrameBytes) return 0;
        const PictureFormat format = *codec.planarFormat();

        // The settings vary with the input, so that every mode is covered.
        zidizaz_settings settings = zidizaz::defaultSettings();
        settings.mode = static_cast<std::int32_t>(size % 3);
        settings.show_high_band = size % 7 == 0 ? 1 : 0;
        zidizaz_settings unchanged = zidizaz::defaultSettings();
        unchanged.threshold = 0;
        FramePipeline oneThread(codec, settings, 1, ZIDIZAZ_ISA_BEST);
        FramePipeline threeThreads(codec, settings, 3, ZIDIZAZ_ISA_BEST);
        FramePipeline passThrough(codec, unchanged, 2, ZIDIZAZ_ISA_BEST);

        std::vector<zidizaz_yc_pixel> pixels(static_cast<std::size_t>(codec.width()) * codec.height());
        std::vector<std::uint8_t> back(codec.payloadBytes());
        RawFrame frame;
        while (source.reader->readFrame(frame)) {
            const bool exact = format.bitDepth < 16 && !planeWithCodesAboveMaximum(format, frame.payload.data());
            codec.decode(frame.payload.data(), pixels.data());
            codec.encode(pixels.data(), back.data());
            if (exact) zidizaz::fuzz::require(back == frame.payload, "the conversion round trip changed a frame");

            RawFrame unfiltered = frame;
            passThrough.filter(unfiltered);
            if (exact) zidizaz::fuzz::require(unfiltered.payload == frame.payload, "--threshold 0 changed a frame");

            RawFrame one = frame;
            RawFrame three = frame;
            oneThread.filter(one);
            threeThreads.filter(three);
            zidizaz::fuzz::require(one.payload == three.payload, "one thread and three filtered differently");
        }
    } catch (const CliError&) {
        // A damaged stream, named as such: what the command reports.
    }
    return 0;
}
