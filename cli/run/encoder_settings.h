// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// How the video of a file output is encoded: --codec, --crf,
// --encoder-preset, --pixel-format and --encoder-options as the command line
// gave them, and what --threads and -q ask of the encoder.

#include <optional>
#include <string>

namespace zidizaz::cli {

inline constexpr char kDefaultEncoder[] = "libx264";
inline constexpr int kDefaultCrf = 18;
inline constexpr char kDefaultEncoderPreset[] = "medium";

struct EncoderSettings {
    std::string codec = kDefaultEncoder;
    bool codecGiven = false;
    std::optional<int> crf;             // given; kDefaultCrf where the encoder has the option
    std::optional<std::string> preset;  // given; kDefaultEncoderPreset for libx264 and libx265
    std::optional<std::string> pixelFormat;  // given: FFmpeg's name of the format the encoder gets
    std::string options;                // "key=value:key=value"
    int threads = 0;                    // --threads: the encoder's at most; 0: as many as it likes
    bool quiet = false;                 // -q: the encoder's library says nothing but its errors
};

// The encoder option a refusal of them all names: the first given in the
// order --help lists them, --encoder-options when none of the others is.
inline const char* firstEncoderOption(const EncoderSettings& settings) {
    if (settings.codecGiven) return "--codec";
    if (settings.crf) return "--crf";
    if (settings.preset) return "--encoder-preset";
    if (settings.pixelFormat) return "--pixel-format";
    return "--encoder-options";
}

}  // namespace zidizaz::cli
