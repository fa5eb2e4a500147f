// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Which streams of a film a run keeps besides the video it filters: those
// --streams names by ffmpeg's stream specifiers ("a", "a:1", "s", "t", "d",
// "m:language:eng", an index), matched by libavformat itself so that each
// means what it means to ffmpeg; every stream without. And the words the
// messages name a film's streams with.

#include <string>
#include <vector>

#include "cli/media/libav.h"

namespace zidizaz::cli {

// "audio stream 1 (pcm_s16le)".
std::string streamName(const AVStream& stream);
// "streams 0 video (h264), 1 audio (aac)", or "no streams".
std::string streamSummary(const AVFormatContext& container);
// The numbers of the streams of one kind: "0, 2".
std::string streamList(const AVFormatContext& container, AVMediaType type);

// Of each stream of `container`, whether `specifiers` choose it (all of
// them when there are none). Throws UsageError, before anything is decoded,
// for a specifier libavformat does not take or one that matches no stream,
// naming the streams there are; `name` is the film's, for the message.
std::vector<bool> chosenStreams(const AVFormatContext& container, const std::vector<std::string>& specifiers,
                                const std::string& name);

}  // namespace zidizaz::cli
