// SPDX-License-Identifier: BSD-2-Clause
#include "cli/completion_words.h"

#include "cli/base/cli_error.h"
#include "cli/run/media_functions.h"
#include "cli/option_table.h"
#include "zidizaz/zidizaz.hpp"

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
    } else if (command == "ranges") {
        wanted = kInRanges;
    } else if (command == "join") {
        wanted = kInJoin;
    } else {
        throw UsageError("__complete options: '" + command + "' is not a command; use filter, snapshot, tune, ranges or join");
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
        // The first value named "unknown" ends the list, so the levels must run without a gap from
        // ZIDIZAZ_ISA_BEST; one after a gap would be left out.
        if (name == "unknown") break;
        lines += name + "\n";
    }
    return lines;
}

// The presets of libx264 and libx265, the default encoders' (others with a
// preset option name theirs alike or take numbers), fastest first.
constexpr const char* kEncoderPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                           "medium",    "slow",      "slower",   "veryslow", "placebo"};

std::string presetLines() {
    std::string lines;
    for (const char* preset : kEncoderPresets) lines += std::string(preset) + "\n";
    return lines;
}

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
        // Only these load the FFmpeg side, to ask it.
        if (name == "--codec" && mediaSupported()) return mediaFunctions().videoEncoderNames();
        if (name == "--format" && mediaSupported()) return mediaFunctions().videoContainerNames();
        if (name == "--pixel-format" && mediaSupported()) return mediaFunctions().pixelFormatNames();
        if (name == "--encoder-preset" && mediaSupported()) return presetLines();
        if (name == "--audio-codec" && mediaSupported()) return mediaFunctions().audioEncoderNames();
        return "";
    }
    throw UsageError("__complete: use 'options [filter|snapshot|tune|ranges|join]' or 'values OPTION'");
}

}  // namespace zidizaz::cli
