// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// `zidizaz film.mkv -o clean.mkv`: a film read through FFmpeg's libraries,
// its video filtered and encoded, its other streams copied, written into
// the container -o names (or YUV4MPEG2).
//
// The film goes through the run of every format (cli/run/frame_run.h) as
// cli/media/film_frames.h reads, filters and writes it. The first Ctrl-C
// stops the reading; the frames in the decoder and in flight are finished
// and the container's trailer written, so the file plays.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/io/input_file.h"
#include "cli/run/encoder_settings.h"
#include "cli/run/frame_range.h"
#include "cli/run/output_container.h"
#include "cli/run/stream_settings.h"
#include "zidizaz/zidizaz.hpp"

namespace zidizaz::cli {

struct MediaRunOptions {
    std::string input = "-";
    std::string output = "-";
    OutputContainer container;
    EncoderSettings encoder;
    StreamSettings streams;  // what becomes of the streams besides the video
    std::optional<int> videoStream;
    zidizaz_settings settings = FilterSettings();
    std::optional<FrameRange> range;  // --range: only these frames are written
    std::function<bool(std::int64_t)> selected;  // --frames: whether frame N is filtered
    bool allSelected = true;
    int threads = 0;  // 0: all cores
    zidizaz_isa isa = ZIDIZAZ_ISA_BEST;
    bool quiet = false;
};

// `alreadyRead`: the bytes the caller took from the input to see what it
// is, which come first. Returns the exit status; throws CliError or
// BrokenPipe.
int runMediaFilter(const MediaRunOptions& options, InputFile& input, std::vector<std::uint8_t> alreadyRead);

}  // namespace zidizaz::cli
