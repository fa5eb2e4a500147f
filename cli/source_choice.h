// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What an input holds, told from its first bytes, and what the filter
// writes it into; a video file opened as a clip for the tuner and the
// snapshot.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/io/byte_stream.h"
#include "cli/io/input_file.h"
#include "cli/run/output_container.h"
#include "cli/y4m/stream_source.h"
#include "tune/clip_source.h"

namespace zidizaz::cli {

// The bytes that start every YUV4MPEG2 stream.
inline constexpr char kY4mSignature[] = "YUV4MPEG2";
inline constexpr std::size_t kY4mSignatureBytes = sizeof kY4mSignature - 1;

bool startsLikeY4m(const std::vector<std::uint8_t>& start);

enum class InputKind { kYuv4mpeg, kRawYc, kVideoFile };

// What the formats are told an input by: its first bytes (none read for
// --raw-yc) and the options.
struct InputStart {
    const std::vector<std::uint8_t>& bytes;
    bool rawYc = false;
};

// The formats an input may be in, one row each, in the order they are
// tried: the first whose probe takes the input reads it. Raw YcPixel frames
// where --raw-yc says so; a YUV4MPEG2 stream by its signature (and an empty
// input, which the YUV4MPEG2 reader names for what it is, as it names
// anything else where this build has none of FFmpeg's libraries); any other
// bytes a video file for FFmpeg's libraries. A stream is opened by its
// row (into a run by cli/run/stream_frames.h); a video file by FFmpeg's
// side, through the table of cli/run/media_functions.h (into a run by
// cli/media/film_frames.h, as a clip by cli/media/media_clip.h).
struct SourceFormat {
    InputKind kind;
    const char* name;
    bool (*probe)(const InputStart& start);
    // Reads the stream's header (warning of what it holds); none for a video file.
    StreamSource (*openStream)(InputStream& input, const std::optional<RawYcSize>& rawYc);
};
const std::vector<SourceFormat>& sourceFormats();

// The one choice of the filter, the snapshot and the tuner.
const SourceFormat& chooseSource(const InputStart& start);
InputKind inputKind(const std::vector<std::uint8_t>& start, bool rawYc);
// Throws UsageError where --video-stream is given for an input that is
// read as no video file.
void refuseVideoStreamFor(InputKind kind, const std::optional<int>& videoStream);

// What the filter writes, one row each, tried in order: a stream's own
// frames written back as raw YcPixel frames or as YUV4MPEG2
// (cli/run/stream_frames.h), byte for byte where nothing is filtered, or
// decoded pictures encoded and muxed through FFmpeg's libraries
// (cli/media/film_frames.h), which then read the input too: a YUV4MPEG2
// stream to be encoded is decoded by them as any film.
enum class OutputKind { kRawYc, kYuv4mpeg, kVideoFile };
struct OutputChoice {
    InputKind input;
    bool emptyInput = false;  // told of by the YUV4MPEG2 reader, whatever -o is
    const OutputContainer& container;
};
struct SinkFormat {
    OutputKind kind;
    const char* name;
    bool (*probe)(const OutputChoice& choice);
};
const std::vector<SinkFormat>& sinkFormats();
const SinkFormat& chooseSink(const OutputChoice& choice);

// The video of `file` (named `path` by the user) as a clip; `alreadyRead`
// are the bytes taken from it to see what it is. `randomAccess` lists its
// frames for seeking (the tuner; a regular file). Throws CliError.
std::unique_ptr<tune::ClipSource> openMediaClip(InputFile& file, const std::string& path,
                                                std::optional<int> videoStream, bool randomAccess,
                                                std::vector<std::uint8_t> alreadyRead);

}  // namespace zidizaz::cli
