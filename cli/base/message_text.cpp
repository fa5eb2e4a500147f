// SPDX-License-Identifier: BSD-2-Clause
#include "cli/base/message_text.h"

namespace zidizaz::cli {

// The limit counts input bytes, not output characters: 40 control bytes can grow to 160 characters
// as "\x1b" and the like.
std::string escapedForMessage(std::string_view bytes, std::size_t maxShown) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    const std::string_view shown = bytes.substr(0, maxShown);
    for (const char c : shown) {
        // Where char is signed, a byte such as 0x9b would be negative and index outside kHex after
        // the shift; unsigned, it gives "\x9b".
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else if (byte == '\r') {
            text += "\\r";
        } else if (byte == '\n') {
            text += "\\n";
        } else if (byte == '\t') {
            text += "\\t";
        } else {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        }
    }
    // N is the full input length, not the number of bytes dropped.
    if (shown.size() < bytes.size()) text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

}  // namespace zidizaz::cli
