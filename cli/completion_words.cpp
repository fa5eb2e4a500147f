// SPDX-License-Identifier: BSD-2-Clause
#include "cli/completion_words.h"

#include <set>

#include "cli/cli_error.h"
#include "cli/option_table.h"
#include "zidizaz/zidizaz.hpp"

#ifdef ZIDIZAZ_HAVE_LIBAV
#include "cli/libav/libav.h"
#endif

namespace zidizaz::cli {
namespace {

std::string optionLines(const std::string& command) {
    unsigned wanted = 0;
    if (command == "filter") {
        wanted = kInFilter;
    } else if (command == "snapshot") {
        wanted = kInSnapshot;
    } else if (command == "tune") {
        wanted = kInTune;
    } else {
        throw UsageError("__complete options: '" + command + "' is not a command; use filter, snapshot or tune");
    }
    std::string lines;
    for (const OptionSpec& option : optionTable()) {
        if ((option.commands & wanted) == 0) continue;
        lines += std::string(option.name) + " " + (option.shortName != 0 ? std::string("-") + option.shortName : "-") +
                 " " + (option.takesValue() ? option.value : "-") + "\n";
    }
    return lines;
}

// The levels in the order of their values, as long as the library names them:
// a level added to the library is offered without a change here.
std::string isaLines() {
    std::string lines;
    for (int value = ZIDIZAZ_ISA_BEST;; ++value) {
        const std::string name = isaName(static_cast<zidizaz_isa>(value));
        if (name == "unknown") break;
        lines += name + "\n";
    }
    return lines;
}

// Sorted, without repeats, one a line.
std::string sortedLines(const std::set<std::string>& names) {
    std::string lines;
    for (const std::string& name : names) lines += name + "\n";
    return lines;
}

#ifdef ZIDIZAZ_HAVE_LIBAV
// The video encoders of the FFmpeg libraries the command is linked with.
std::string encoderLines() {
    std::set<std::string> names;
    void* state = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&state)) {
        if (av_codec_is_encoder(codec) != 0 && codec->type == AVMEDIA_TYPE_VIDEO) names.insert(codec->name);
    }
    return sortedLines(names);
}

// The containers that can hold video.
std::string muxerLines() {
    std::set<std::string> names;
    void* state = nullptr;
    while (const AVOutputFormat* format = av_muxer_iterate(&state)) {
        if (format->video_codec != AV_CODEC_ID_NONE) names.insert(format->name);
    }
    return sortedLines(names);
}
#endif

}  // namespace

std::string completionWords(const std::vector<std::string>& arguments) {
    if (arguments.size() >= 1 && arguments[0] == "options" && arguments.size() <= 2) {
        return optionLines(arguments.size() == 2 ? arguments[1] : "filter");
    }
    if (arguments.size() == 2 && arguments[0] == "values") {
        const OptionSpec* option = findOption(arguments[1]);
        if (option == nullptr) throw UsageError("__complete values: unknown option '" + arguments[1] + "'");
        const std::string name = option->name;
        if (name == "--isa") return isaLines();
#ifdef ZIDIZAZ_HAVE_LIBAV
        if (name == "--codec") return encoderLines();
        if (name == "--format") return muxerLines();
#endif
        return "";
    }
    throw UsageError("__complete: use 'options [filter|snapshot|tune]' or 'values OPTION'");
}

}  // namespace zidizaz::cli
