// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The command line: `zidizaz [OPTIONS] [INPUT|-] [-o OUTPUT|-]` to filter a
// stream, `zidizaz snapshot INPUT --frame N -o FILE.png [OPTIONS]` for a
// labelled picture of one frame, `zidizaz tune INPUT [--port N] [--no-open]`
// for the settings page, `zidizaz ranges FILM N` for the frames of N parts
// of a film to filter apart, `zidizaz join PART... --streams-from FILM -o
// OUT` to join them again. GNU style: long options take their value
// as the next argument or after '=', options and operands mix freely, "--"
// ends the options. Every option is a row of the table in cli/option_table.h,
// which both the parser and --help read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/y4m/raw_yc_io.h"
#include "cli/run/encoder_settings.h"
#include "cli/run/output_container.h"
#include "cli/run/stream_settings.h"
#include "cli/run/frame_list.h"
#include "cli/run/frame_range.h"
#include "preview/rgb_image.h"
#include "zidizaz/zidizaz.hpp"

namespace zidizaz::cli {


enum class Command { kFilter, kSnapshot, kTune, kRanges, kJoin, kHelp, kVersion };

struct CommandLine {
    Command command = Command::kFilter;
    std::string input = "-";
    std::string output = "-";
    zidizaz_settings settings = defaultSettings();
    FrameList frames;
    std::optional<FrameRange> range;  // --range: only these frames are written
    std::optional<RawYcSize> rawYc;
    bool quiet = false;
    std::int64_t snapshotFrame = 0;  // snapshot: the frame shown; tune: the frame shown first
    std::optional<preview::Region> crop;  // snapshot: the part of the frame shown (all of it without)
    int zoom = 1;                         // snapshot: every pixel a zoom x zoom square
    int port = 0;                         // tune: 0 lets the system choose a free port
    bool openBrowser = true;              // tune: open the page in the default browser
    std::int64_t rangeCount = 0;          // ranges: the parts to split the film into
    int threads = 0;  // 0: all cores, as the library counts them
    std::vector<std::string> parts;  // join: the parts, in the order given
    std::string streamsFrom;         // join: the film the other streams are taken from
    // Files in and out through FFmpeg's libraries.
    std::optional<int> videoStream;        // --video-stream: the container's stream number; the first video without
    std::optional<std::string> format;     // --format: the muxer, instead of -o's extension
    OutputContainer container;             // what the filter command writes (from -o or --format)
    EncoderSettings encoder;               // --codec, --crf, --encoder-preset, --encoder-options
    StreamSettings streams;                // --streams, --audio-codec, --audio-bitrate
    zidizaz_isa isa = ZIDIZAZ_ISA_BEST;  // --isa, else the environment variable ZIDIZAZ_ISA

    // The threads to filter on: --threads, or one per core for 0.
    int threadCount() const;
};

inline constexpr int kMaxZoom = 8;
// The constant-quality factors of the encoders that have one run from 0 to
// 51 (H.264, H.265) or 63 (VP9, AV1).
inline constexpr int kMaxCrf = 63;

inline constexpr char kIsaVariable[] = "ZIDIZAZ_ISA";

// `arguments` without the program name; `isaVariable` the value of
// ZIDIZAZ_ISA (nullptr when unset), which --isa overrides. Throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, const char* isaVariable = nullptr);

// The version and the instruction-set level `isa` runs at on this machine.
std::string versionText(zidizaz_isa isa);

}  // namespace zidizaz::cli
