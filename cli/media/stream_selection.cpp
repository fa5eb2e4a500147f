// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/stream_selection.h"

#include "cli/base/cli_error.h"
#include "cli/base/message_text.h"

namespace zidizaz::cli {

// The number is the stream's index in the container, counted over all kinds. There is no article,
// so callers put "the " in front themselves.
std::string streamName(const AVStream& stream) {
    return libav::mediaTypeName(stream.codecpar->codec_type) + " stream " + std::to_string(stream.index) + " (" +
           avcodec_get_name(stream.codecpar->codec_id) + ")";
}

// Keeps the container's numbering: with video 0, audio 1, subtitles 2 and audio 3, the audio list
// is "1, 3". Empty when there is no stream of that kind.
std::string streamList(const AVFormatContext& container, AVMediaType type) {
    std::string list;
    for (unsigned i = 0; i < container.nb_streams; ++i) {
        if (container.streams[i]->codecpar->codec_type != type) continue;
        list += (list.empty() ? "" : ", ") + std::to_string(i);
    }
    return list;
}

std::string streamSummary(const AVFormatContext& container) {
    std::string summary;
    for (unsigned i = 0; i < container.nb_streams; ++i) {
        const AVCodecParameters& parameters = *container.streams[i]->codecpar;
        summary += (summary.empty() ? "" : ", ") + std::to_string(i) + " " +
                   libav::mediaTypeName(parameters.codec_type) + " (" + avcodec_get_name(parameters.codec_id) + ")";
    }
    // Either form reads on after "has" in the message of chosenStreams().
    return summary.empty() ? "no streams" : "streams " + summary;
}

std::vector<bool> chosenStreams(const AVFormatContext& container, const std::vector<std::string>& specifiers,
                                const std::string& name) {
    // Without specifiers every entry starts true and the loop below does nothing; with them every
    // entry starts false and specifiers only add. For video 0, audio 1 and audio 2, "a" sets 1 and
    // 2, and a further "1" changes nothing.
    std::vector<bool> chosen(container.nb_streams, specifiers.empty());
    // libavformat reads the container's fields only; it takes them as
    // pointers to change for no reason of ours.
    auto* film = const_cast<AVFormatContext*>(&container);
    for (const std::string& specifier : specifiers) {
        const std::string option = "--streams " + escapedForMessage(specifier);
        bool matched = false;
        for (unsigned i = 0; i < container.nb_streams; ++i) {
            const int status = avformat_match_stream_specifier(film, container.streams[i], specifier.c_str());
            // Negative means the specifier cannot be parsed, zero that this stream does not match,
            // positive that it does.
            if (status < 0) {
                throw UsageError(option + ": '" + escapedForMessage(specifier) +
                                 "' is no stream specifier; for example a (every sound stream), a:1 (the second), "
                                 "s (subtitles), t (attachments), m:language:eng or a stream's number");
            }
            if (status > 0) {
                chosen[i] = true;
                // Noted for each specifier by itself, so one that names only streams already
                // chosen still counts as matched.
                matched = true;
            }
        }
        if (!matched) {
            throw UsageError(option + ": " + name + " has " + streamSummary(container) + "; " +
                             escapedForMessage(specifier) + " matches none of them");
        }
    }
    return chosen;
}

}  // namespace zidizaz::cli
