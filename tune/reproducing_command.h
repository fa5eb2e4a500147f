// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What the page tells the user to run or set so that the whole clip comes
// out as the frame it shows: the zidizaz command line and the values for the
// plug-in's controls in the host editor.

#include <string>

#include "tune/frame_renderer.h"

namespace zidizaz::tune {

// `text` as one word for a POSIX shell: as it is when it holds only
// characters no shell treats specially, otherwise in single quotes.
std::string shellWord(const std::string& text);

// Where the command line writes the filtered clip: beside the input, with
// "-filtered" before `extension` in place of the input's own
// ("clip.y4m", ".y4m" -> "clip-filtered.y4m"; "film.mpg", ".mkv" -> "film-filtered.mkv").
std::string filteredPathFor(const std::string& input, const std::string& extension = ".y4m");

// "zidizaz --strength 80 --threshold 60 --mode 0 clip.y4m -o clip-filtered.y4m"
// (with --high-band when that output is chosen, --video-stream N when the
// clip is a stream the user chose): the whole film, its sound kept.
std::string reproducingCommand(const ClipDescription& clip, const zidizaz_settings& controls);

// "強度 80, 閾値 60, mode 0, 高域確認 off, マークのみ off"
std::string editorSettings(const zidizaz_settings& controls);

}  // namespace zidizaz::tune
