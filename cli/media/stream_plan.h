// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What becomes of each stream of a film in the output, decided before
// anything is decoded: the video filtered; every other stream --streams
// chooses (all without it) copied packet for packet where the container
// holds it; sound it cannot hold (or every sound, with --audio-codec NAME)
// encoded anew; the rest left out with a one-line notice naming it: what
// the container has no place for (subtitles, data, attachments), and DVD
// navigation packets everywhere. Only the video itself, which the
// encoder's choice checks, refuses a container; and --audio-codec copy
// where the sound cannot go as it is.

#include <string>
#include <vector>

#include "cli/media/libav.h"
#include "cli/media/sound_choice.h"
#include "cli/run/output_container.h"
#include "cli/run/stream_settings.h"

namespace zidizaz::cli {

enum class StreamFate { kFiltered, kCopied, kEncoded, kLeftOut };

struct StreamPlan {
    std::vector<StreamFate> fates;       // of each stream of the input
    std::vector<SoundChoice> sound;      // of each: how it is encoded, where it is
    std::vector<std::string> notices;    // one line each: what is left out or encoded, and why
};

// `url`: the output's file name (see containerKeeps); `where`: the output
// as messages name it. Throws UsageError for a choice that cannot work.
StreamPlan planStreams(const AVFormatContext& input, int videoIndex, const AVOutputFormat& format,
                       const OutputContainer& container, const std::string& url, const StreamSettings& settings,
                       const std::string& where);

}  // namespace zidizaz::cli
