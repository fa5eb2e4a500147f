// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What an input holds, told from its first bytes, and a video file opened
// as a clip for the tuner and the snapshot.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/io/input_file.h"
#include "tune/clip_source.h"

namespace zidizaz::cli {

// The bytes that start every YUV4MPEG2 stream.
inline constexpr char kY4mSignature[] = "YUV4MPEG2";
inline constexpr std::size_t kY4mSignatureBytes = sizeof kY4mSignature - 1;

bool startsLikeY4m(const std::vector<std::uint8_t>& start);

// What an input holds, told the same way for the filter, the snapshot and
// the tuner: raw YcPixel frames where --raw-yc says so; a YUV4MPEG2 stream
// by its signature (and an empty input, which the YUV4MPEG2 reader names
// for what it is, as it names anything else where this build has none of
// FFmpeg's libraries); any other bytes a video file for FFmpeg's libraries.
enum class InputKind { kYuv4mpeg, kRawYc, kVideoFile };
InputKind inputKind(const std::vector<std::uint8_t>& start, bool rawYc);
// Throws UsageError where --video-stream is given for an input that is
// read as no video file.
void refuseVideoStreamFor(InputKind kind, const std::optional<int>& videoStream);

// The video of `file` (named `path` by the user) as a clip; `alreadyRead`
// are the bytes taken from it to see what it is. `randomAccess` lists its
// frames for seeking (the tuner; a regular file). Throws CliError.
std::unique_ptr<tune::ClipSource> openMediaClip(InputFile& file, const std::string& path,
                                                std::optional<int> videoStream, bool randomAccess,
                                                std::vector<std::uint8_t> alreadyRead);

}  // namespace zidizaz::cli
