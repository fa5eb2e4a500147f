// SPDX-License-Identifier: BSD-2-Clause
#include "tune/reproducing_command.h"

namespace zidizaz::tune {

// Turns the clip and the control values on show into text for the user: a command line to paste
// into a shell, and the settings to enter in the editor. For the command, the output path is first
// derived from the input path; both paths then get "./" before a leading '-' and are quoted last,
// so the prefix ends up inside the quotes. Nothing here touches the file system or keeps state.
std::string shellWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789_-./+,:@%=") == std::string::npos;
    if (plain) return text;
    std::string word = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the word, adds \' and
    // opens it again: it's becomes 'it'\''s'.
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string filteredPathFor(const std::string& input, const std::string& extension) {
    // A dot that starts the file's own name (".clip") begins no extension.
    const std::size_t slash = input.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = input.rfind('.');
    // A dot in a directory's name lies before `name` and does not count: "a.b/clip" has its dot at
    // 1 and `name` at 4, and gives "a.b/clip-filtered.y4m".
    const bool hasExtension = dot != std::string::npos && dot > name;
    const std::string stem = hasExtension ? input.substr(0, dot) : input;
    return stem + "-filtered" + extension;
}

namespace {

// A relative name starting with '-' would be read as an option.
std::string fileOperand(const std::string& path) { return shellWord(!path.empty() && path[0] == '-' ? "./" + path : path); }

}  // namespace

// The stream is tested for being there, not for its value, so stream 0 is still named.
std::string reproducingCommand(const ClipDescription& clip, const zidizaz_settings& controls) {
    return "zidizaz --strength " + std::to_string(controls.strength) + " --threshold " +
           std::to_string(controls.threshold) + " --mode " + std::to_string(controls.mode) +
           (controls.show_high_band == 1 ? " --high-band" : "") +
           (clip.videoStream ? " --video-stream " + std::to_string(*clip.videoStream) : "") + " " +
           fileOperand(clip.path) + " -o " + fileOperand(filteredPathFor(clip.path, clip.filteredExtension));
}

std::string editorSettings(const zidizaz_settings& controls) {
    return "強度 " + std::to_string(controls.strength) + ", 閾値 " + std::to_string(controls.threshold) + ", mode " +
           std::to_string(controls.mode) + ", 高域確認 " + (controls.show_high_band == 1 ? "on" : "off") + ", マークのみ off";
}

}  // namespace zidizaz::tune
