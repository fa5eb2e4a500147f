// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m/y4m_header.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/base/cli_error.h"
#include "cli/base/message_text.h"

namespace zidizaz::cli {
namespace {

// Turns a YUV4MPEG2 header line into a StreamHeader and checks the line that starts each frame.
// The stream header is walked token by token, chosen by first letter, with C values looked up in
// one table that also supplies the names for messages. Positions in the line are added to its
// offset in the stream, so errors can point at a byte. Absent fields keep their defaults, except
// width and height, which must be given; the frame size is checked last, since its message needs
// the chroma layout and bit depth too.
struct ColourSpace {
    const char* name;
    zidizaz_chroma chroma;
    int bitDepth;
};

// The three 4:2:0 sitings differ only in where the chroma sample sits between
// its pixels; repeating it over them and averaging them back treats all alike.
constexpr ColourSpace kColourSpaces[] = {
    {"420jpeg", ZIDIZAZ_CHROMA_420, 8},  {"420mpeg2", ZIDIZAZ_CHROMA_420, 8}, {"420paldv", ZIDIZAZ_CHROMA_420, 8},
    {"420", ZIDIZAZ_CHROMA_420, 8},      {"422", ZIDIZAZ_CHROMA_422, 8},      {"444", ZIDIZAZ_CHROMA_444, 8},
    {"411", ZIDIZAZ_CHROMA_411, 8},
    {"420p10", ZIDIZAZ_CHROMA_420, 10},  {"422p10", ZIDIZAZ_CHROMA_422, 10},  {"444p10", ZIDIZAZ_CHROMA_444, 10},
    {"420p12", ZIDIZAZ_CHROMA_420, 12},  {"422p12", ZIDIZAZ_CHROMA_422, 12},  {"444p12", ZIDIZAZ_CHROMA_444, 12},
    {"420p16", ZIDIZAZ_CHROMA_420, 16},  {"422p16", ZIDIZAZ_CHROMA_422, 16},  {"444p16", ZIDIZAZ_CHROMA_444, 16},
    {"mono", ZIDIZAZ_CHROMA_MONO, 8},    {"mono10", ZIDIZAZ_CHROMA_MONO, 10}, {"mono12", ZIDIZAZ_CHROMA_MONO, 12},
    {"mono16", ZIDIZAZ_CHROMA_MONO, 16},
};

// The field name goes in as it is, so callers pass only known names, and put text from the stream
// through escapedForMessage() before it becomes part of problem.
std::string fieldError(std::string_view field, std::uint64_t offset, const std::string& problem) {
    return "YUV4MPEG2 header field " + std::string(field) + " (byte offset " + std::to_string(offset) + "): " + problem;
}

// token still has its letter, and offset is the position of that letter. The result is at least 1
// but has no upper limit below that of 64 bits; checkFrameSize() sets the real one.
std::int64_t parseDimension(std::string_view token, std::uint64_t offset) {
    const std::string_view digits = token.substr(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars() stops at the first character it cannot use, so end must have reached the last
    // one: "72a" yields 72 but is refused. A number too large for 64 bits sets error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value <= 0 ||
        digits.front() == '-' || digits.front() == '+') {
        throw CliError(fieldError(token.substr(0, 1), offset,
                                  "'" + escapedForMessage(digits) + "' is not a positive whole number of pixels"));
    }
    return value;
}

// "16:15" as its two numbers; nullopt for anything else.
std::optional<std::pair<std::int64_t, std::int64_t>> parseRatio(std::string_view text) {
    // Splits at the first colon; "16:15:1" leaves "15:1" as the second part, which fails because
    // parsing stops at its colon.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::int64_t numbers[2] = {0, 0};
    const std::string_view parts[2] = {text.substr(0, colon), text.substr(colon + 1)};
    for (int i = 0; i < 2; ++i) {
        const auto [end, error] = std::from_chars(parts[i].data(), parts[i].data() + parts[i].size(), numbers[i]);
        // Zero is let through, so "0:0" comes back as a pair, the same value a header without an A
        // field has.
        if (parts[i].empty() || error != std::errc() || end != parts[i].data() + parts[i].size() || numbers[i] < 0) {
            return std::nullopt;
        }
    }
    return std::make_pair(numbers[0], numbers[1]);
}

}  // namespace

std::string supportedColourSpaces() {
    std::string names;
    for (const ColourSpace& space : kColourSpaces) {
        if (!names.empty()) names += ", ";
        names += space.name;
    }
    return names;
}

StreamHeader parseStreamHeader(const std::string& line, std::uint64_t offset) {
    const std::size_t magicLength = std::strlen(kStreamMagic);
    // The second test wants a space or the end of the line after the magic: "YUV4MPEG2X" is
    // refused here, while a bare "YUV4MPEG2" gets through and fails later for its missing width.
    if (line.compare(0, magicLength, kStreamMagic) != 0 || (line.size() > magicLength && line[magicLength] != ' ')) {
        throw CliError("not a YUV4MPEG2 stream (it must start with \"YUV4MPEG2 \"); decode it to one first, e.g. "
                       "ffmpeg -i INPUT -f yuv4mpegpipe - | zidizaz ...");
    }
    StreamHeader header;
    header.line = line;
    // Goes with the defaults of PictureFormat, 4:2:0 at 8 bits, which hold when there is no C
    // field; change them together.
    header.colourSpace = "420jpeg";
    // Marks a field not seen yet; parseDimension() never returns a negative value, so the two
    // cannot be confused.
    std::int64_t width = -1;
    std::int64_t height = -1;
    std::uint64_t sizeOffset = offset;
    std::string_view rest(line);
    std::size_t position = magicLength;
    while (position < rest.size()) {
        // Skipping runs of spaces also ensures that the token below has at least one character,
        // which token.front() needs.
        if (rest[position] == ' ') {
            ++position;
            continue;
        }
        // For the last token find() returns npos, the largest size_t, so the minimum is the end of
        // the line.
        const std::size_t tokenEnd = std::min(rest.find(' ', position), rest.size());
        const std::string_view token = rest.substr(position, tokenEnd - position);
        // In "YUV4MPEG2 W720 H576" at offset 0, W is at byte 10 and H at byte 15.
        const std::uint64_t tokenOffset = offset + position;
        switch (token.front()) {
            case 'W':
                width = parseDimension(token, tokenOffset);
                sizeOffset = tokenOffset;
                break;
            case 'H':
                height = parseDimension(token, tokenOffset);
                break;
            case 'C': {
                const std::string_view name = token.substr(1);
                const ColourSpace* found = nullptr;
                for (const ColourSpace& space : kColourSpaces) {
                    // The comparison covers the full length, so "420" does not match "420p10".
                    if (name == space.name) found = &space;
                }
                if (found == nullptr) {
                    throw CliError(fieldError("C", tokenOffset,
                                              "colour space '" + escapedForMessage(name) +
                                                  "' is not supported; supported are " + supportedColourSpaces()));
                }
                header.colourSpace = found->name;
                header.format.chroma = found->chroma;
                header.format.bitDepth = found->bitDepth;
                break;
            }
            case 'I':
                header.interlacing = token.size() > 1 ? token[1] : '?';
                break;
            case 'A':
                // A value that is no ratio leaves the aspect as it was instead of stopping the
                // run.
                if (const auto ratio = parseRatio(token.substr(1))) {
                    header.sampleAspectWidth = ratio->first;
                    header.sampleAspectHeight = ratio->second;
                }
                break;
            case 'X': {
                constexpr std::string_view kRangeKey = "XCOLORRANGE=";
                // substr() is cut at the end of the token, so a shorter X field simply compares
                // unequal; X fields with other keys pass without an error.
                if (token.substr(0, kRangeKey.size()) == kRangeKey) {
                    const std::string_view value = token.substr(kRangeKey.size());
                    if (value == "LIMITED") {
                        header.format.range = ZIDIZAZ_RANGE_LIMITED;
                    } else if (value == "FULL") {
                        header.format.range = ZIDIZAZ_RANGE_FULL;
                    } else {
                        throw CliError(fieldError("XCOLORRANGE", tokenOffset,
                                                  "'" + escapedForMessage(value) + "' is neither LIMITED nor FULL"));
                    }
                }
                break;
            }
            default:
                break;  // F and anything else: kept as they are
        }
        position = tokenEnd;
    }
    // Known only once all tokens are read; with no field to point at, the message gives the start
    // of the line.
    if (width < 0) throw CliError(fieldError("W", offset, "missing: the header gives no frame width"));
    if (height < 0) throw CliError(fieldError("H", offset, "missing: the header gives no frame height"));
    // By zidizaz_chroma: 4:2:0, 4:2:2, 4:4:4, mono, 4:1:1.
    static constexpr double kSamplesPerPixel[] = {1.5, 2.0, 3.0, 1.0, 1.5};
    // For 420p10 this is 1.5 samples x 2 bytes = 3 bytes a pixel. The array is indexed by the
    // enum's value, so a new chroma layout needs its entry there.
    const double frameBytesPerPixel =
        kSamplesPerPixel[static_cast<int>(header.format.chroma)] * header.format.bytesPerSample();
    // Must see the 64-bit values, before the casts below: a width of 4294968016 cut to 32 bits
    // would be 720 and pass.
    checkFrameSize(width, height, frameBytesPerPixel, false,
                   "YUV4MPEG2 header fields W and H (byte offset " + std::to_string(sizeOffset) + ")", kExitFailure);
    header.format.width = static_cast<std::int32_t>(width);
    header.format.height = static_cast<std::int32_t>(height);
    return header;
}

void checkFrameHeader(const std::string& line, std::int64_t frameIndex, std::uint64_t offset) {
    const std::size_t magicLength = std::strlen(kFrameMagic);
    // Accepts "FRAME" alone or followed by a space, without looking at the parameters after it;
    // "FRAMES" is refused.
    if (line.compare(0, magicLength, kFrameMagic) != 0 || (line.size() > magicLength && line[magicLength] != ' ')) {
        // Quotes at most the first 16 bytes, since a line from a damaged stream may be long and
        // hold picture data.
        const std::string start = escapedForMessage(std::string_view(line).substr(0, 16), 16);
        throw CliError("frame " + std::to_string(frameIndex) + " (byte offset " + std::to_string(offset) +
                       "): expected a \"FRAME\" header, found \"" + start + "\"");
    }
}

}  // namespace zidizaz::cli
