// SPDX-License-Identifier: BSD-2-Clause
#include "cli/option_table.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "cli/base/cli_error.h"
#include "cli/y4m/picture_format.h"
#include "cli/y4m/raw_yc_io.h"
#include "cli/run/encoder_settings.h"
#include "cli/run/frame_list.h"
#include "zidizaz/zidizaz.hpp"

namespace zidizaz::cli {
namespace {

// A control's option, from the library's description of it.
struct SettingRange {
    // Kept with its dashes, as the messages print it, so that parseSetting can name the option
    // without being told how it was spelled.
    std::string option;  // "--strength"
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t defaultValue;
};

// Takes the bounds and the default from the library's own description, so that the check in
// parseSetting and the range --help prints by way of rangeText cannot disagree. A control renamed
// there changes the option named in the messages, but not the row's name in makeTable, which is
// written out.
SettingRange settingRange(zidizaz_control_index index) {
    const zidizaz_control& described = control(index);
    return {std::string("--") + described.name, described.minimum, described.maximum, described.default_value};
}

// These stand outside makeTable because a row's function is a plain function pointer, made from a
// lambda that captures nothing: it can reach a namespace constant, but not a local of the function
// that builds the table.
const SettingRange kStrengthRange = settingRange(ZIDIZAZ_CONTROL_STRENGTH);
const SettingRange kThresholdRange = settingRange(ZIDIZAZ_CONTROL_THRESHOLD);
const SettingRange kModeRange = settingRange(ZIDIZAZ_CONTROL_MODE);

// "-1..200 (default 50)", as --help gives a control's range.
std::string rangeText(const SettingRange& range) {
    return std::to_string(range.minimum) + ".." + std::to_string(range.maximum) + " (default " +
           std::to_string(range.defaultValue) + ")";
}

// '"強度", -1..200 (default 50): how far ...': the plug-in's label, the range
// and what the control does, as the library describes them.
std::string controlHelp(zidizaz_control_index index, bool withRange = true, const std::string& lead = "") {
    // `withRange` is false for --high-band, a switch whose 0 and 1 are never typed, and `lead`
    // goes between the label's colon and the library's sentence to make that sentence read as an
    // action. With the defaults the text is label, range, colon, help.
    const zidizaz_control& described = control(index);
    return std::string("\"") + described.host_label + "\"" + (withRange ? ", " + rangeText(settingRange(index)) : "") +
           ": " + lead + described.help;
}

// Reads in 64 bits whatever the option's own width, so that callers can compare with their limits
// first and narrow afterwards. A leading minus is read; a plus sign or a space is not, since
// std::from_chars skips neither.
std::int64_t parseWholeNumber(const std::string& option, const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end has to be the end of the text, or "12x" would pass as 12. A number too big for 64
    // bits sets `error` and gets the same message as a word.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw UsageError(option + ": '" + text + "' is not a whole number");
    }
    return value;
}

// Both ends of the range are allowed values. With a range of -1 to 200, "200" is taken and "201"
// is refused as outside -1 to 200.
std::int32_t parseSetting(const SettingRange& range, const std::string& text) {
    const std::int64_t value = parseWholeNumber(range.option, text);
    // Compared before the cast below: 4294967297 narrowed to 32 bits would come out as 1 and look
    // like a proper setting.
    if (value < range.minimum || value > range.maximum) {
        throw UsageError(std::string(range.option) + ": " + text + " is outside " + std::to_string(range.minimum) +
                         " to " + std::to_string(range.maximum));
    }
    return static_cast<std::int32_t>(value);
}

// A bit rate: a whole number of bits a second, of thousands with k, of
// millions with M ("128k", "1M", "96000").
std::int64_t parseBitRate(const std::string& option, const std::string& text) {
    // The limits are in bits a second, both allowed: 1k and 10M pass, 999 and 11M do not.
    constexpr std::int64_t kLeast = 1000;
    constexpr std::int64_t kMost = 10000000;
    std::int64_t unit = 1;
    std::string digits = text;
    // Thousands may be written k or K, millions with a capital M alone; a small m stays among the
    // digits and fails the number check.
    if (!digits.empty() && (digits.back() == 'k' || digits.back() == 'K')) unit = 1000;
    if (!digits.empty() && digits.back() == 'M') unit = 1000000;
    // The unit's letter goes before the digits are read, as the check below wants the number to
    // reach the end of the string. A bare "k" leaves nothing, which that check refuses as well.
    if (unit != 1) digits.pop_back();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw UsageError(option + ": '" + text + "' is not a bit rate; give bits a second, e.g. 128k or 128000");
    }
    // The limits are divided by the unit instead of multiplying the value first, so that a huge
    // number cannot overflow: the product is formed only once the value is known to be at most
    // kMost / unit. For M the lower limit divides to 0 (1000 / 1000000), so "0M" gets past the
    // first test and is caught by the last. "128k" is checked as 128 within 1 to 10000 and returns
    // 128000.
    if (value < kLeast / unit || value > kMost / unit || value * unit < kLeast) {
        throw UsageError(option + ": " + text + " is outside 1k to 10M");
    }
    return value * unit;
}

// The parts of `text` between its commas, empty ones included ("a,,b").
std::vector<std::string> commaSeparated(const std::string& text) {
    // There is one part more than there are commas, so the result is never empty: "" gives one
    // empty part and "a," gives "a" and "". Callers have to refuse empty parts themselves, as
    // parseCrop and --streams do.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // The last part has no comma after it and runs to the end; npos is passed on as it is,
        // because npos - start would be a length only by accident.
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// X,Y,WIDTH,HEIGHT: a position from 0 and a size of at least one pixel.
preview::Region parseCrop(const std::string& text) {
    // Built before the parsing because two checks throw it: a part that is no number in range, and
    // a wrong count of parts.
    const std::string form = "--crop: '" + text + "' is not X,Y,WIDTH,HEIGHT (whole numbers from 0 to " +
                             std::to_string(kMaxFrameSide) + ")";
    std::vector<std::int32_t> values;
    for (const std::string& part : commaSeparated(text)) {
        std::int64_t value = -1;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The upper limit is what makes the cast to 32 bits below lossless. An empty part, as in
        // "10,,5,5", is refused here too.
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || value < 0 ||
            value > kMaxFrameSide) {
            throw UsageError(form);
        }
        values.push_back(static_cast<std::int32_t>(value));
    }
    // Must come before the parts are indexed: "0,0,64" has no values[3].
    if (values.size() != 4) throw UsageError(form);
    // Each number is fine by itself here, so the message differs: "0,0,0,10" is well formed but
    // shows nothing. Whether the rectangle lies within the picture is not looked at, as the
    // frame's size is not known while arguments are read.
    if (values[2] == 0 || values[3] == 0) throw UsageError("--crop: " + text + " is empty; WIDTH and HEIGHT must be at least 1");
    return preview::Region{values[0], values[1], values[2], values[3]};
}

using Parse = OptionParse;
using Text = const std::string&;

// `value`, refused where it is empty: "--codec needs an encoder's name, e.g. libx264 or ffv1".
Text nonEmpty(Text spelled, Text value, const char* needed) {
    // An empty value comes from "--codec=" or from a quoted empty argument. `spelled` is the
    // option as typed, so the message says -o to someone who typed -o. What is returned is `value`
    // itself, not a copy, and it lasts no longer than the caller's string.
    if (value.empty()) throw UsageError(spelled + " needs " + needed);
    return value;
}

// A row holds the long name, the short letter or 0, the value's name or nullptr for a switch, the
// commands, the help group, the help text, the refusal and the function that applies it. Row order
// matters twice: --help lists by it, and likelyMeant keeps the earlier of two equally close names.
// Limits in the help texts come from the same constants the row's function checks, so change the
// constant rather than the text.
std::vector<OptionSpec> makeTable() {
    return {
        // The plug-in's controls, with their labels there.
        {"--strength", 0, "N", kInEvery, HelpGroup::kSettings, controlHelp(ZIDIZAZ_CONTROL_STRENGTH), nullptr,
         [](Parse& p, Text, Text value) { p.line.settings.strength = parseSetting(kStrengthRange, value); }},
        {"--threshold", 0, "N", kInEvery, HelpGroup::kSettings, controlHelp(ZIDIZAZ_CONTROL_THRESHOLD), nullptr,
         [](Parse& p, Text, Text value) { p.line.settings.threshold = parseSetting(kThresholdRange, value); }},
        {"--mode", 0, "N", kInEvery, HelpGroup::kSettings, controlHelp(ZIDIZAZ_CONTROL_MODE), nullptr,
         [](Parse& p, Text, Text value) { p.line.settings.mode = parseSetting(kModeRange, value); }},
        {"--high-band", 0, nullptr, kInFilter | kInTune, HelpGroup::kSettings,
         controlHelp(ZIDIZAZ_CONTROL_HIGH_BAND, false, "output "),
         "its picture shows the high band beside the filtered frame",
         [](Parse& p, Text, Text) { p.line.settings.show_high_band = 1; }},

        {"--frames", 0, "LIST", kInFilter, HelpGroup::kStream,
         "filter only these frames, counted from 0, e.g. 0-99,250,300-; the others pass through byte for byte "
         "(\"マークのみ\")",
         "it shows one frame at a time", [](Parse& p, Text, Text value) { p.line.frames = FrameList::parse(value); }},
        {"--range", 0, "FIRST-LAST", kInFilter, HelpGroup::kStream,
         "write only frames FIRST to LAST, counted from 0 as for --frames (FIRST- to the end): exactly those frames "
         "of a whole run, a film's decoded from the keyframe before FIRST, with its own times; for a film filtered "
         "in parts (see ranges and join)",
         "it shows one frame at a time",
         [](Parse& p, Text spelled, Text value) { p.line.range = FrameRange::parse(spelled, value); }},
        {"--raw-yc", 0, "WxH", kInFilter | kInSnapshot, HelpGroup::kStream,
         "read and write raw frames of WxH pixels, 6 bytes a pixel (y, cb, cr as signed 16-bit little-endian), row "
         "after row: the engine's own format, no conversion",
         "it reads YUV4MPEG2 files", [](Parse& p, Text, Text value) { p.line.rawYc = parseRawYcSize(value); }},
        {"--output", 'o', "F", kInFilter | kInSnapshot | kInJoin, HelpGroup::kStream,
         "write to F instead of standard output; a file is written beside F first (F.zidizaz-unfinished-XXXXXX) and "
         "renamed over it only when the run has succeeded, keeping its permissions and owner; links are followed; "
         "devices, pipes and /dev/stdout are written directly; F may not be the input",
         "it writes nothing; its page shows the command that writes the filtered clip",
         [](Parse& p, Text spelled, Text value) {
             // "-" is an ordinary value here and means standard output. Given twice, the option
             // keeps the last name, since each use assigns anew.
             p.line.output = nonEmpty(spelled, value, "a file name (or - for standard output)");
             // Tells "-o -" from no -o at all, which the value alone may not: snapshot and join
             // insist that the output is named, even where it is standard output.
             p.sawOutput = true;
         }},
        {"--threads", 0, "N", kInEvery, HelpGroup::kStream,
         "filter on N threads, 0 to " + std::to_string(ZIDIZAZ_MAX_THREADS) +
             " (default 0: one per core, and the encoder as many as it likes), and encode on N; the filtered "
             "frames are the same whatever N is (an encoder's bits may not be)",
         nullptr,
         [](Parse& p, Text, Text value) {
             const std::int64_t threads = parseWholeNumber("--threads", value);
             // 0 is allowed and is stored as 0; CommandLine::threadCount turns it into a number of
             // cores when asked.
             if (threads < 0 || threads > ZIDIZAZ_MAX_THREADS) {
                 throw UsageError("--threads: " + value + " is outside the range 0 to " +
                                  std::to_string(ZIDIZAZ_MAX_THREADS));
             }
             p.line.threads = static_cast<int>(threads);
         }},
        {"--isa", 0, "LEVEL", kInEvery, HelpGroup::kStream,
         "the instruction set to filter with: reference (the plain code that describes the algorithm), sse2, avx2, "
         "avx512 or best (the default: the fastest this processor has); the output is the same at every level. The "
         "environment variable " +
             std::string(kIsaVariable) + " sets it when --isa is not given; --version names the level",
         nullptr,
         [](Parse& p, Text spelled, Text value) {
             p.line.isa = parseIsa(spelled, value);
             // Remembered because "--isa best" must still win over the environment variable,
             // though the level it stores is the one an unset choice would give.
             p.sawIsa = true;
         }},
        {"--quiet", 'q', nullptr, kInEvery | kInJoin, HelpGroup::kStream, "no progress line and no summary, nor the encoder's own lines", nullptr,
         [](Parse& p, Text, Text) { p.line.quiet = true; }},
        {"--help", 'h', nullptr, kInEvery | kInRanges | kInJoin, HelpGroup::kStream, "this text", nullptr,
         [](Parse& p, Text, Text) {
             // Replaces the command named by the first argument. `finished` makes the parser
             // return at once, so "snapshot --help" works without --frame or -o; a bad option
             // before --help is still reported.
             p.line.command = Command::kHelp;
             p.finished = true;
         }},
        {"--version", 'V', nullptr, kInEvery | kInRanges | kInJoin, HelpGroup::kStream, "the version", nullptr,
         [](Parse& p, Text, Text) {
             // The level shown takes in an --isa that came earlier: "--isa sse2 --version" tells
             // about sse2, while in "--version --isa sse2" the rest is never read.
             p.line.command = Command::kVersion;
             p.finished = true;
         }},

        {"--video-stream", 0, "N", kInEvery | kInRanges, HelpGroup::kFiles,
         "filter stream N of the input file, numbered as ffprobe numbers them (default: its first video stream)",
         nullptr,
         [](Parse& p, Text spelled, Text value) {
             const std::int64_t stream = parseWholeNumber(spelled, value);
             // Checked in 64 bits before the cast to int. Whether the film has such a stream can
             // only be told once it is opened.
             if (stream < 0 || stream > 65535) throw UsageError("--video-stream: " + value + " is outside 0 to 65535");
             p.line.videoStream = static_cast<int>(stream);
         }},
        {"--codec", 0, "NAME", kInFilter, HelpGroup::kFiles,
         "the video encoder for a file that is not YUV4MPEG2: libx264 (the default, H.264; for .mpg and .vob "
         "mpeg2video), libx265, libvpx-vp9, libsvtav1, ffv1 (lossless), mpeg2video or any other of FFmpeg's "
         "(ffmpeg -encoders); the source's bit depth and chroma layout are kept where the encoder takes them",
         nullptr,
         [](Parse& p, Text spelled, Text value) {
             p.line.encoder.codec = nonEmpty(spelled, value, "an encoder's name, e.g. libx264 or ffv1");
             // Set beside the name so that later code can tell a codec asked for from one filled
             // in as the default.
             p.line.encoder.codecGiven = true;
             // Each encoder option sets this flag; parseCommandLine uses it to refuse encoder
             // options for raw frames and for YUV4MPEG2, which encode nothing.
             p.sawEncoderChoice = true;
         }},
        {"--crf", 0, "N", kInFilter, HelpGroup::kFiles,
         "the encoder's constant-quality factor, 0 to " + std::to_string(kMaxCrf) +
             ", lower is better and larger (default " + std::to_string(kDefaultCrf) +
             ", for the encoders that have one)",
         nullptr,
         [](Parse& p, Text spelled, Text value) {
             const std::int64_t crf = parseWholeNumber(spelled, value);
             // 0 is a valid factor, so "was it given" cannot be read from the number; the flag
             // below says so instead.
             if (crf < 0 || crf > kMaxCrf) {
                 throw UsageError("--crf: " + value + " is outside 0 to " + std::to_string(kMaxCrf));
             }
             p.line.encoder.crf = static_cast<int>(crf);
             p.sawEncoderChoice = true;
         }},
        {"--encoder-preset", 0, "NAME", kInFilter, HelpGroup::kFiles,
         "the encoder's preset of speed against size (default medium for libx264 and libx265: ultrafast, "
         "superfast, veryfast, faster, fast, medium, slow, slower, veryslow)",
         nullptr,
         [](Parse& p, Text spelled, Text value) {
             p.line.encoder.preset = nonEmpty(spelled, value, "a preset's name, e.g. slow");
             p.sawEncoderChoice = true;
         }},
        {"--pixel-format", 0, "NAME", kInFilter, HelpGroup::kFiles,
         "the pixel format the encoder gets, by FFmpeg's name (ffmpeg -pix_fmts), the filtered frames converted "
         "to it by libswscale, range and matrix kept (default: the source's bit depth and chroma layout, where the "
         "encoder takes them); e.g. yuv420p, which every player and browser decodes: H.264 of 4:2:2 and 4:1:1 "
         "sources is High 4:2:2, which few players and no browser decode",
         nullptr,
         [](Parse& p, Text spelled, Text value) {
             p.line.encoder.pixelFormat = nonEmpty(spelled, value, "a pixel format's name, e.g. yuv420p");
             p.sawEncoderChoice = true;
         }},
        {"--encoder-options", 0, "OPTS", kInFilter, HelpGroup::kFiles,
         "the encoder's other options as KEY=VALUE:KEY=VALUE, e.g. tune=film or b=8M (ffmpeg -h encoder=NAME "
         "lists them)",
         nullptr,
         [](Parse& p, Text, Text value) {
             // Stored as typed: the KEY=VALUE pairs are not taken apart here, so a misspelt key is
             // not noticed at this point.
             p.line.encoder.options = value;
             p.sawEncoderChoice = true;
         }},
        {"--streams", 0, "SPEC,...", kInFilter, HelpGroup::kFiles,
         "keep only these streams besides the filtered video, by ffmpeg's stream specifiers separated by commas: a "
         "(all sound), a:1 (the second sound stream), s (subtitles), t (attachments), d (data), m:language:eng, 3 "
         "(stream 3); v keeps the video alone (default: every stream the container holds; the others are left out "
         "with a notice)",
         nullptr,
         [](Parse& p, Text spelled, Text value) {
             // Parts are added to the list, not put in its place, so "--streams a --streams s"
             // keeps the same as "--streams a,s". An empty value counts as one empty part and is
             // refused, so the option cannot leave the list as if it had not been given. What a
             // specifier means is not checked here.
             for (const std::string& part : commaSeparated(value)) {
                 if (part.empty()) {
                     throw UsageError(spelled + ": '" + value + "' holds an empty specifier; give e.g. a,s or a:1");
                 }
                 p.line.streams.streams.push_back(part);
             }
         }},
        {"--audio-codec", 0, "NAME", kInFilter, HelpGroup::kFiles,
         "encode every sound stream kept with the encoder NAME, e.g. aac, libopus, flac or ac3; copy insists on "
         "copying each as it is (default: copied where the container holds it, else encoded with the container's "
         "usual codec: FLAC for .mkv, AAC for .mp4, .mov and .ts, Opus for .webm, AC-3 for .m2ts, MP3 for .avi)",
         nullptr,
         [](Parse& p, Text spelled, Text value) {
             // "copy" is stored like an encoder's name; nothing in the parsing treats it apart.
             p.line.streams.audioCodec = nonEmpty(spelled, value, "an encoder's name, e.g. aac, or copy");
         }},
        {"--audio-bitrate", 0, "RATE", kInFilter, HelpGroup::kFiles,
         "the bit rate of the sound encoded, in bits a second, k for thousands: e.g. 128k (default 96k a channel, "
         "64k for Opus and Vorbis: 192k and 128k in stereo)",
         nullptr,
         [](Parse& p, Text spelled, Text value) { p.line.streams.audioBitrate = parseBitRate(spelled, value); }},
        {"--format", 0, "NAME", kInFilter, HelpGroup::kFiles,
         "write the container NAME (matroska, mp4, mov, mpegts, avi, webm, nut, yuv4mpegpipe or another of "
         "FFmpeg's muxers) instead of the one -o's extension names; standard output carries YUV4MPEG2 without it",
         nullptr, [](Parse& p, Text, Text value) { p.line.format = value; }},

        {"--frame", 0, "N", kInSnapshot | kInTune, HelpGroup::kSnapshot,
         "the frame, counted from 0 (for tune the frame shown first, default 0)",
         "to filter only some frames use --frames LIST",
         [](Parse& p, Text spelled, Text value) {
             p.line.snapshotFrame = parseWholeNumber(spelled, value);
             // Only the lower end can be checked now, since the film's length is not known yet.
             if (p.line.snapshotFrame < 0) throw UsageError("--frame: frames count from 0, " + value + " is negative");
             // Frame 0 is a proper choice, so snapshot needs this flag to see that a frame was
             // named; tune does without it.
             p.sawFrame = true;
         }},
        {"--crop", 0, "X,Y,W,H", kInSnapshot, HelpGroup::kSnapshot, "show only the W x H pixels from column X, row Y",
         nullptr, [](Parse& p, Text, Text value) { p.line.crop = parseCrop(value); }},
        {"--zoom", 0, "N", kInSnapshot, HelpGroup::kSnapshot,
         "enlarge every pixel to an N x N square, 1 to " + std::to_string(kMaxZoom) + " (default 1)", nullptr,
         [](Parse& p, Text spelled, Text value) {
             const std::int64_t zoom = parseWholeNumber(spelled, value);
             // 1 leaves the picture at its own size, and 0 is refused because it would leave no
             // pixels.
             if (zoom < 1 || zoom > kMaxZoom) {
                 throw UsageError("--zoom: " + value + " is outside 1 to " + std::to_string(kMaxZoom));
             }
             p.line.zoom = static_cast<int>(zoom);
         }},

        {"--port", 0, "N", kInTune, HelpGroup::kTune, "listen on port N (default: one the system chooses)", nullptr,
         [](Parse& p, Text spelled, Text value) {
             const std::int64_t port = parseWholeNumber(spelled, value);
             // 0 is refused: to have the system choose a port, the option is left out.
             if (port < 1 || port > 65535) throw UsageError("--port: " + value + " is outside 1 to 65535");
             p.line.port = static_cast<int>(port);
         }},
        {"--no-open", 0, nullptr, kInTune, HelpGroup::kTune, "only print the address", nullptr,
         [](Parse& p, Text, Text) { p.line.openBrowser = false; }},

        {"--streams-from", 0, "FILM", kInJoin, HelpGroup::kJoin,
         "the film the parts were filtered from: its sound, subtitles, attachments, chapters and tags are taken "
         "from it, once, as the filter keeps them",
         nullptr,
         [](Parse& p, Text spelled, Text value) {
             // Refusing an empty name here matters to checkJoinLine, which takes an empty
             // streamsFrom to mean that the option was not given.
             p.line.streamsFrom = nonEmpty(spelled, value, "the film's file name");
         }},
    };
}

}  // namespace

zidizaz_isa parseIsa(const std::string& where, const std::string& text) {
    // The library knows the names; the start value only gives the variable a defined content and
    // is not returned when the lookup fails. `where` opens the message: the option as typed, or
    // the variable with its value when the level comes from the environment.
    zidizaz_isa isa = ZIDIZAZ_ISA_BEST;
    if (zidizaz_isa_from_name(text.c_str(), &isa) != ZIDIZAZ_OK) {
        throw UsageError(where + ": '" + text + "' is not an instruction-set level; use reference, sse2, avx2, avx512 or best");
    }
    return isa;
}

const std::vector<OptionSpec>& optionTable() {
    // Built on the first call and not changed afterwards, which is what keeps the OptionSpec
    // pointers from findOption and likelyMeant good for the rest of the run. Do not add rows
    // later: a vector that grows moves its elements.
    static const std::vector<OptionSpec> table = makeTable();
    return table;
}

const OptionSpec* findOption(const std::string& spelled) {
    // Names must match whole: "--thresh" finds nothing here and goes to likelyMeant for a guess.
    // The caller has already cut off "=value" or the text joined to a short option, so "-oFILE"
    // arrives as "-o".
    for (const OptionSpec& option : optionTable()) {
        if (spelled == option.name) return &option;
        if (option.shortName != 0 && spelled.size() == 2 && spelled[0] == '-' && spelled[1] == option.shortName) {
            return &option;
        }
    }
    return nullptr;
}

std::string optionNames(const OptionSpec& option) {
    // The short name comes first when there is one, so --quiet gives "-q, --quiet". The value's
    // name follows after a space and is left out for a switch.
    std::string names = option.shortName != 0 ? std::string("-") + option.shortName + ", " + option.name : option.name;
    if (option.takesValue()) names += std::string(" ") + option.value;
    return names;
}

}  // namespace zidizaz::cli
