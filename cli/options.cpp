// SPDX-License-Identifier: BSD-2-Clause
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <thread>

#include "cli/cli_error.h"
#include "cli/input/picture_format.h"
#include "cli/input/y4m_header.h"

#ifndef ZIDIZAZ_VERSION
#define ZIDIZAZ_VERSION "unknown"
#endif

namespace zidizaz::cli {
namespace {

struct SettingRange {
    const char* option;
    std::int32_t minimum;
    std::int32_t maximum;
};

constexpr SettingRange kStrengthRange{"--strength", ZIDIZAZ_STRENGTH_MIN, ZIDIZAZ_STRENGTH_MAX};
constexpr SettingRange kThresholdRange{"--threshold", ZIDIZAZ_THRESHOLD_MIN, ZIDIZAZ_THRESHOLD_MAX};
constexpr SettingRange kModeRange{"--mode", ZIDIZAZ_MODE_MIN, ZIDIZAZ_MODE_MAX};

std::int64_t parseWholeNumber(const std::string& option, const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw UsageError(option + ": '" + text + "' is not a whole number");
    }
    return value;
}

std::int32_t parseSetting(const SettingRange& range, const std::string& text) {
    const std::int64_t value = parseWholeNumber(range.option, text);
    if (value < range.minimum || value > range.maximum) {
        throw UsageError(std::string(range.option) + ": " + text + " is outside " + std::to_string(range.minimum) +
                         " to " + std::to_string(range.maximum));
    }
    return static_cast<std::int32_t>(value);
}

// Walks the arguments, handing out options with their values and operands.
class ArgumentCursor {
public:
    explicit ArgumentCursor(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool done() const { return index_ >= arguments_.size(); }
    const std::string& next() { return arguments_[index_++]; }

    std::string valueFor(const std::string& option, std::optional<std::string>& inlineValue) {
        if (inlineValue) {
            std::string value = *inlineValue;
            inlineValue.reset();
            return value;
        }
        if (done()) throw UsageError(option + " needs a value");
        return next();
    }

private:
    const std::vector<std::string>& arguments_;
    std::size_t index_ = 0;
};

// X,Y,WIDTH,HEIGHT: a position from 0 and a size of at least one pixel.
preview::Region parseCrop(const std::string& text) {
    const std::string form = "--crop: '" + text + "' is not X,Y,WIDTH,HEIGHT (whole numbers from 0 to " +
                             std::to_string(kMaxFrameSide) + ")";
    std::vector<std::int32_t> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::int64_t value = -1;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || value < 0 ||
            value > kMaxFrameSide) {
            throw UsageError(form);
        }
        values.push_back(static_cast<std::int32_t>(value));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (values.size() != 4) throw UsageError(form);
    if (values[2] == 0 || values[3] == 0) throw UsageError("--crop: " + text + " is empty; WIDTH and HEIGHT must be at least 1");
    return preview::Region{values[0], values[1], values[2], values[3]};
}

bool hasPngExtension(const std::string& path) {
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".png";
}

// A level by its name; `where` names the option or variable for the message.
Isa parseIsa(const std::string& where, const std::string& text) {
    zidizaz_isa isa = ZIDIZAZ_ISA_BEST;
    if (zidizaz_isa_from_name(text.c_str(), &isa) != ZIDIZAZ_OK) {
        throw UsageError(where + ": '" + text + "' is not an instruction-set level; use reference, sse2, avx2 or best");
    }
    return static_cast<Isa>(isa);
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments, const char* isaVariable) {
    CommandLine line;
    bool sawIsa = false;
    // ZIDIZAZ_ISA counts only where --isa does not say otherwise.
    auto applyIsaVariable = [&] {
        if (!sawIsa && isaVariable != nullptr && *isaVariable != '\0') {
            line.isa = parseIsa(std::string(kIsaVariable) + "=" + isaVariable, isaVariable);
        }
    };
    std::size_t first = 0;
    if (!arguments.empty() && (arguments[0] == "snapshot" || arguments[0] == "tune")) {
        line.command = arguments[0] == "snapshot" ? Command::kSnapshot : Command::kTune;
        first = 1;
    }
    const std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(first), arguments.end());
    ArgumentCursor cursor(rest);
    std::vector<std::string> operands;
    bool sawOutput = false;
    bool sawFrame = false;
    bool optionsEnded = false;
    const bool snapshot = line.command == Command::kSnapshot;
    const bool tune = line.command == Command::kTune;

    while (!cursor.done()) {
        const std::string argument = cursor.next();
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string option = argument;
        std::optional<std::string> inlineValue;
        if (argument.rfind("--", 0) == 0) {
            const std::size_t equals = argument.find('=');
            if (equals != std::string::npos) {
                option = argument.substr(0, equals);
                inlineValue = argument.substr(equals + 1);
            }
        } else if (argument.size() > 2) {
            // -oFILE
            option = argument.substr(0, 2);
            inlineValue = argument.substr(2);
        }

        auto refuseForSnapshot = [&] {
            if (snapshot) throw UsageError(option + " does not apply to snapshot");
        };
        auto refuseForTune = [&](const char* why) {
            if (tune) throw UsageError(option + " does not apply to tune: " + why);
        };
        auto onlyFor = [&](bool applies, const char* command) {
            if (!applies) throw UsageError(option + " belongs to " + command);
        };
        if (option == "--strength") {
            line.settings.strength = parseSetting(kStrengthRange, cursor.valueFor(option, inlineValue));
        } else if (option == "--threshold") {
            line.settings.threshold = parseSetting(kThresholdRange, cursor.valueFor(option, inlineValue));
        } else if (option == "--mode") {
            line.settings.mode = parseSetting(kModeRange, cursor.valueFor(option, inlineValue));
        } else if (option == "--high-band") {
            refuseForSnapshot();
            line.settings.show_high_band = 1;
        } else if (option == "--frames") {
            refuseForSnapshot();
            refuseForTune("it shows one frame at a time");
            line.frames = FrameList::parse(cursor.valueFor(option, inlineValue));
        } else if (option == "--frame") {
            if (!snapshot && !tune) {
                throw UsageError("--frame belongs to snapshot and tune; to filter only some frames use --frames LIST");
            }
            const std::string text = cursor.valueFor(option, inlineValue);
            line.snapshotFrame = parseWholeNumber(option, text);
            if (line.snapshotFrame < 0) throw UsageError("--frame: frames count from 0, " + text + " is negative");
            sawFrame = true;
        } else if (option == "--threads") {
            const std::string text = cursor.valueFor(option, inlineValue);
            const std::int64_t threads = parseWholeNumber(option, text);
            if (threads < 0 || threads > ZIDIZAZ_MAX_THREADS) {
                throw UsageError("--threads: " + text + " is outside the range 0 to " + std::to_string(ZIDIZAZ_MAX_THREADS));
            }
            line.threads = static_cast<int>(threads);
        } else if (option == "--isa") {
            line.isa = parseIsa(option, cursor.valueFor(option, inlineValue));
            sawIsa = true;
        } else if (option == "--raw-yc") {
            refuseForTune("it reads YUV4MPEG2 files");
            line.rawYc = parseRawYcSize(cursor.valueFor(option, inlineValue));
        } else if (option == "-o" || option == "--output") {
            refuseForTune("it writes nothing; its page shows the command that writes the filtered clip");
            line.output = cursor.valueFor(option, inlineValue);
            if (line.output.empty()) throw UsageError(option + " needs a file name (or - for standard output)");
            sawOutput = true;
        } else if (option == "--crop") {
            onlyFor(snapshot, "snapshot");
            line.crop = parseCrop(cursor.valueFor(option, inlineValue));
        } else if (option == "--zoom") {
            onlyFor(snapshot, "snapshot");
            const std::string text = cursor.valueFor(option, inlineValue);
            const std::int64_t zoom = parseWholeNumber(option, text);
            if (zoom < 1 || zoom > kMaxZoom) {
                throw UsageError("--zoom: " + text + " is outside 1 to " + std::to_string(kMaxZoom));
            }
            line.zoom = static_cast<int>(zoom);
        } else if (option == "--port") {
            onlyFor(tune, "tune");
            const std::string text = cursor.valueFor(option, inlineValue);
            const std::int64_t port = parseWholeNumber(option, text);
            if (port < 1 || port > 65535) throw UsageError("--port: " + text + " is outside 1 to 65535");
            line.port = static_cast<int>(port);
        } else if (option == "--no-open") {
            onlyFor(tune, "tune");
            line.openBrowser = false;
        } else if (option == "-q" || option == "--quiet") {
            line.quiet = true;
        } else if (option == "-h" || option == "--help") {
            line.command = Command::kHelp;
            return line;
        } else if (option == "-V" || option == "--version") {
            line.command = Command::kVersion;
            applyIsaVariable();
            return line;
        } else {
            throw UsageError("unknown option '" + option + "'");
        }
        if (inlineValue) throw UsageError(option + " takes no value");
    }

    if (operands.size() > 1) {
        throw UsageError("more than one input given ('" + operands[0] + "', '" + operands[1] +
                         "'); name the output with -o");
    }
    if (!operands.empty()) line.input = operands[0];
    applyIsaVariable();
    if (snapshot) {
        if (!sawFrame) throw UsageError("snapshot needs --frame N, the frame to show (counted from 0)");
        if (!sawOutput) throw UsageError("snapshot needs -o FILE.png, the picture to write (- for standard output)");
        if (line.output != "-" && !hasPngExtension(line.output)) {
            throw UsageError("-o " + line.output + ": a snapshot is a PNG picture; name it FILE.png (or - for standard output)");
        }
    }
    if (tune && line.input == "-") {
        throw UsageError("tune needs a YUV4MPEG2 file (it reads the frames in any order, which standard input cannot); "
                         "decode to one first, e.g. ffmpeg -i INPUT -f yuv4mpegpipe clip.y4m");
    }
    return line;
}

zidizaz_settings defaultSettings() {
    zidizaz_settings settings;
    zidizaz_default_settings(&settings);
    return settings;
}

// 0 counts the cores as the library does for its threads = 0.
int CommandLine::threadCount() const {
    return threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::string versionText(Isa isa) {
    const Isa running = isa == Isa::Best ? bestIsa() : Filter(FilterOptions().size(16, 16).threadCount(1).level(isa)).isa();
    std::string text = std::string("zidizaz ") + ZIDIZAZ_VERSION + " (library " + zidizaz_version_string() + ")\n";
    text += std::string("instruction set: ") + isaName(running);
    if (isa == Isa::Best) {
        text += " (the fastest this machine has; --isa or ZIDIZAZ_ISA chooses another)";
    } else if (running == isa) {
        text += std::string(" (chosen; the fastest this machine has: ") + isaName(bestIsa()) + ")";
    } else {
        text += std::string(" (") + isaName(isa) + " was asked for, which this machine lacks)";
    }
    return text + "\n";
}

namespace {

// `text` broken at spaces into lines of at most 79 columns, each ending in a newline.
std::string wrapped(const std::string& text) {
    constexpr std::size_t kWidth = 79;
    std::string lines;
    std::size_t lineStart = 0;
    std::size_t word = 0;
    while (word < text.size()) {
        const std::size_t end = std::min(text.find(' ', word), text.size());
        if (end - lineStart > kWidth && word > lineStart) {
            lines.back() = '\n';
            lineStart = word;
        }
        lines.append(text, word, end - word);
        lines += ' ';
        word = end + 1;
    }
    if (!lines.empty()) lines.back() = '\n';
    return lines;
}

}  // namespace

std::string helpText() {
    return std::string(R"(Usage: zidizaz [OPTIONS] [INPUT|-] [-o OUTPUT|-]
       zidizaz snapshot INPUT --frame N -o FILE.png [--crop X,Y,W,H] [--zoom N]
                        [SETTING OPTIONS]
       zidizaz tune INPUT [--port N] [--no-open] [--frame N] [SETTING OPTIONS]

Removes block artefacts from video. Reads a YUV4MPEG2 stream (a file, or
standard input when INPUT is - or missing) and writes the filtered stream in
the same format (a file, or standard output when OUTPUT is - or missing).

Settings (the plug-in's controls, with their labels there):
  --strength N    "強度", -1..200 (default 50): how far the mean luma along a
                  smoothing run may drift from the pixel before the run stops
  --threshold N   "閾値", -1..200 (default 50): only pixels whose luma lies
                  closer than N to the low-band picture are smoothed; 0 or -1
                  passes every frame through unchanged
  --mode N        "mode", 0..2 (default 0): 0 smooths along all eight
                  directions, 1 only the diagonals, 2 only rows and columns
  --high-band     "高域確認": output the high band (source minus the low-band
                  picture, amplified tenfold) instead of the filtered frame

  Strength and threshold are luma differences on the engine's working scale,
  where 4096 spans the whole luma range: one 8-bit code of limited-range luma
  (16..235) is 4096 / 219 = 18.7 units, so the default 50 is about 2.7 codes
  (in full-range streams one code is 4096 / 255 = 16.1 units). To start
  with: light blocking (a faint grid in flat areas) takes the defaults;
  heavy blocking (blocks plain in skies, faces, walls) --strength 120 to 200
  (6 to 11 codes) with --threshold 80 to 120 (4 to 6 codes). A higher
  threshold also smooths texture and fine detail; zidizaz tune shows it.

Stream options:
  --frames LIST   filter only these frames, counted from 0, e.g. 0-99,250,300-;
                  the others pass through byte for byte ("マークのみ")
  --raw-yc WxH    read and write raw frames of WxH pixels, 6 bytes a pixel
                  (y, cb, cr as signed 16-bit little-endian), row after row:
                  the engine's own format, no conversion
  -o, --output F  write to F instead of standard output; a file is written
                  beside F first (F.zidizaz-unfinished-XXXXXX) and renamed over
                  it only when the run has succeeded, keeping its permissions
                  and owner; links are followed; devices, pipes and
                  /dev/stdout are written directly; F may not be the input
  --threads N     filter on N threads, 0 to 1024 (default 0: one per core);
                  the output is the same whatever N is
  --isa LEVEL     the instruction set to filter with: reference (the plain
                  code that describes the algorithm), sse2, avx2 or best (the
                  default: the fastest this processor has); the output is the
                  same at every level. The environment variable ZIDIZAZ_ISA
                  sets it when --isa is not given; --version names the level
  -q, --quiet     no progress line and no summary
  -h, --help      this text
  -V, --version   the version

Snapshot: writes one PNG picture of frame N with the setting options given:
five labelled panels (the source, the filtered frame, the difference
filtered - source amplified tenfold, the mask of the pixels the threshold
lets the smoother change, and the high band), the settings and the frame's
figures above them: the share of pixels smoothed and the blockiness (the mean
luma step across the 8-pixel block grid over the mean step inside the blocks;
1.00 means no grid shows) of the source and of the filtered frame.
  --frame N       the frame, counted from 0
  --crop X,Y,W,H  show only the W x H pixels from column X, row Y
  --zoom N        enlarge every pixel to an N x N square, 1 to 8 (default 1)

Tune: serves a page on this machine (127.0.0.1 only) to choose the settings
by looking. It prints the page's address, with a random token that only this
run knows, and opens it in the default browser when there is a display. The
page shows one frame of INPUT (a YUV4MPEG2 file; standard input cannot be
tuned) filtered, as it came, as a wipe between the two, as the difference,
the mask of the pixels smoothed or the high band, zoomed 1x to 8x; the five
controls, the figures above, and the command line that writes the clip with
the settings shown. Ctrl-C stops it.
  --port N        listen on port N (default: one the system chooses)
  --no-open       only print the address
  --frame N       the frame shown first (default 0); setting options give the
                  settings the page starts with

)") + wrapped("YUV4MPEG2 formats (the C tag): " + supportedColourSpaces() +
                                   " (8, 10, 12 and 16 bits; without a C tag, 420jpeg).") +
           R"(16-bit streams are reduced to the 12-bit working scale (a warning says so).
Interlaced streams are filtered as whole frames. The header and every frame
header are written out as they came in.

Conversion to the working format (luma 0..4096, chroma -2048..2048):
  limited range (the default, XCOLORRANGE=LIMITED), n bits, k = 2^(n-8):
    y  = round((Y  - 16k)    * 4096 / (219k))
    cb = round((Cb - 128k)   * 4096 / (224k)), cr likewise
  full range (XCOLORRANGE=FULL):
    y  = round(Y * 4096 / (2^n - 1))
    cb = round((Cb - 2^(n-1)) * 4096 / (2^n - 1)), cr likewise
  Rounding is half away from zero; the way back rounds the same way and
  clamps to 0..2^n-1. Subsampled chroma is repeated over its pixels on the way
  in and the mean of those pixels (rounded once) is written on the way out, so
  with --threshold 0 the output equals the input byte for byte (except for
  16-bit streams; codes above a 10- or 12-bit depth's largest are read as it,
  with a warning). A frame may have at most 67108864 pixels (8192x8192),
  16384 a side.

Memory: at most about  5 x F + 18 x R x W x (T + 4) + 12 x R x W x E + 8 MB
  bytes, where W x H is the frame size, F the bytes of one frame as the
  stream stores it (W x H x 1.5 for 8-bit 4:2:0, x2 for 4:2:2, x3 for 4:4:4,
  twice that above 8 bits), T the threads, E = T - 4 from 5 threads on (else
  0) and R the rows of the bands the filter works in, 16 x (H / (128 x T))
  between 16 and 64: 1080p 4:2:0 on 15 threads, about 38 MB; 8K, about
  0.37 GB. With --raw-yc, L x 36 x W x H + 18 x W x H +
  8 MB, where L is 2 from 8 threads on, else 1. Nothing is taken before the
  first frame.

Incomplete input and Ctrl-C: a stream that ends inside a frame keeps the
  whole frames before it (a warning gives the byte offset; exit status 3).
  The first Ctrl-C (SIGINT) stops reading, finishes the frames in flight and
  keeps a valid output of the frames done; a second one, or any other
  signal, ends the run at once. Any other failure leaves no new file and an
  existing output untouched.

Examples:
  ffmpeg -i old.mpg -f yuv4mpegpipe - | zidizaz | ffmpeg -i - -c:v libx264 clean.mp4
  zidizaz in.y4m -o out.y4m --strength 80 --threshold 60
  zidizaz in.y4m -o out.y4m --frames 0-99,250,300-
  ffmpeg -i old.mpg -f yuv4mpegpipe - | zidizaz --high-band | ffplay -
  zidizaz snapshot in.y4m --frame 120 -o compare.png --threshold 80
  zidizaz snapshot in.y4m --frame 120 --crop 640,360,160,90 --zoom 4 -o blocks.png
  zidizaz tune in.y4m --frame 120

Exit status: 0 on success, 1 when the input or output fails, 2 for bad options,
3 when the input ended inside a frame, 130 (by SIGINT) when interrupted.
)";
}

}  // namespace zidizaz::cli
