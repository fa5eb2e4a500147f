// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// How the video of a file output is encoded: --codec, --crf,
// --encoder-preset and --encoder-options as the command line gave them.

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
    std::string options;                // "key=value:key=value"
};

}  // namespace zidizaz::cli
