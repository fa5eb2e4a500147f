// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What becomes of the streams of a film besides the video it filters:
// --streams, --audio-codec and --audio-bitrate as the command line gave them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zidizaz::cli {

// --audio-codec copy: every sound stream copied as it is, or the film refused.
inline constexpr char kCopyAudio[] = "copy";

struct StreamSettings {
    // --streams: stream specifiers as ffmpeg takes them ("a", "a:1", "s",
    // "m:language:eng", "3"); a stream is kept when one of them matches
    // it. Empty: every stream the container holds.
    std::vector<std::string> streams;
    std::optional<std::string> audioCodec;    // an audio encoder's name, or kCopyAudio
    std::optional<std::int64_t> audioBitrate;  // bits a second

    bool given() const { return !streams.empty() || audioCodec || audioBitrate; }
};

// The option a refusal of them all names: the first given in the order
// --help lists them.
inline const char* firstStreamOption(const StreamSettings& settings) {
    if (!settings.streams.empty()) return "--streams";
    if (settings.audioCodec) return "--audio-codec";
    return "--audio-bitrate";
}

}  // namespace zidizaz::cli
