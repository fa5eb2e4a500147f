// SPDX-License-Identifier: BSD-2-Clause
#include "cli/help_text.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/option_table.h"
#include "cli/y4m/y4m_header.h"

namespace zidizaz::cli {

namespace {

// Builds the whole help text as one string. Option lines come from the option table: groupHelp
// picks a group's options, optionHelp sets each one in two columns, and wrapped breaks the text at
// this width, measuring it with columns. helpText puts these groups between prose, part of it run
// through wrapped and part of it literal text whose line breaks are fixed by hand. Nothing is kept
// between calls, and the pieces carry their own newlines, so the order of the concatenation is the
// order on the screen.
constexpr std::size_t kHelpWidth = 79;
// The column where an option's text starts.
constexpr std::size_t kOptionTextColumn = 18;

// The columns UTF-8 `text` takes on a terminal: the plug-in's labels (強度,
// 高域確認) are wide characters of two columns, from U+3000 up.
std::size_t columns(std::string_view text) {
    // Starts at zero and grows only on the first byte of a character, so the result is neither the
    // byte count nor the character count.
    std::size_t width = 0;
    for (const char c : text) {
        // Plain char may be signed, which would make the bytes from 0x80 up negative and the
        // comparison with 0xE3 below false for wide characters.
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of the form 10xxxxxx continue a character and add nothing. Lead bytes 0xE3 to 0xED
        // begin the three-byte characters from U+3000 up and add two; other lead bytes, four-byte
        // ones included, add one. 強度 is E5 BC B7 E5 BA A6: six bytes, two of them lead bytes, so
        // four columns.
        if ((byte & 0xC0) != 0x80) width += byte >= 0xE3 && byte <= 0xED ? 2 : 1;
    }
    return width;
}

// `text` broken at spaces into lines of at most 79 columns, each ending in a
// newline: the first starts with `first`, the others with `indent` spaces.
std::string wrapped(const std::string& text, const std::string& first = "", std::size_t indent = 0) {
    // `lines` collects the finished lines, `line` the one being filled. `first` goes in as it is,
    // without a separating space after it, so it must bring its own padding.
    std::string lines;
    std::string line = first;
    // Tracked beside `line` because line.size() would count bytes and break lines with Japanese
    // labels too early.
    std::size_t lineColumns = columns(first);
    // Says whether `line` holds a word yet, apart from its prefix or indent. It decides both
    // whether a space is due and whether a break is allowed.
    bool lineHasWord = false;
    std::size_t word = 0;
    while (word < text.size()) {
        // find returns npos for the last word, which min turns into the end of the text. In "a bc"
        // the first word ends at 1 and the second at 4, the size.
        const std::size_t end = std::min(text.find(' ', word), text.size());
        // A view into `text`, which outlives the loop, so no word is copied before it is appended.
        const std::string_view next(text.data() + word, end - word);
        // The 1 is the space that would go before the word. At 70 columns a word of 8 still fits
        // (70 + 1 + 8 = 79) and one of 9 moves down. Without the lineHasWord test, a word too long
        // for any line would push out lines holding only the prefix or indent; as it is, such a
        // word stands whole and runs over the width.
        if (lineHasWord && lineColumns + 1 + columns(next) > kHelpWidth) {
            lines += line + "\n";
            line = std::string(indent, ' ');
            // The new line holds nothing but spaces so far, so its columns equal the indent.
            lineColumns = indent;
            lineHasWord = false;
        }
        // Skipped for the first word of a line, which follows the prefix or indent directly and so
        // keeps the text column straight.
        if (lineHasWord) {
            line += ' ';
            ++lineColumns;
        }
        line += next;
        lineColumns += columns(next);
        lineHasWord = true;
        // Steps over the space. After the last word this is one past the size, which ends the
        // loop; two spaces in a row give an empty word, so both are kept within a line.
        word = end + 1;
    }
    // The loop pushes a line out only when the next word does not fit, so the last one is still
    // pending here. Empty text gives just `first` and a newline.
    return lines + line + "\n";
}

// "  --strength N    "強度", -1..200 ...", the text wrapped under its column.
std::string optionHelp(const OptionSpec& option) {
    std::string names = "  " + optionNames(option);
    // At least two spaces must part names and text. Names of up to 16 characters, the leading two
    // spaces included, share the line with the text; from 17 on they get a line of their own and
    // the text starts on the next, at the same column.
    if (names.size() + 2 > kOptionTextColumn) return names + "\n" + wrapped(option.help, std::string(kOptionTextColumn, ' '), kOptionTextColumn);
    // This can only pad, since the names have at most 16 characters here: "  --strength N" has 14
    // and gets four spaces.
    names.resize(kOptionTextColumn, ' ');
    // The padded names are the prefix of the first line, and later lines are indented by the same
    // 18 columns, so the text forms one block.
    return wrapped(option.help, names, kOptionTextColumn);
}

// Goes through the whole table and keeps its order, so moving an entry in the table moves it in
// the help. The result ends in a newline, and a further "\n" from the caller makes a blank line; a
// group without options gives an empty string.
std::string groupHelp(HelpGroup group) {
    std::string lines;
    for (const OptionSpec& option : optionTable()) {
        if (option.group == group) lines += optionHelp(option);
    }
    return lines;
}

// std::to_string would print six decimals. This rounds to one: 4096 / 219 = 18.703... comes out as
// 18.7.
std::string oneDecimal(double value) {
    char text[32];
    // The size bounds the write: a longer number would be cut short, still with its terminating
    // zero.
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

// Puts the text together anew at each call. The default threshold, its equivalent in 8-bit codes
// and the list of colour spaces are filled in from the library's constant and the header code, so
// they follow a change there. The other figures, such as those on memory, the pixel limit and the
// exit statuses, are typed into the prose and have to be changed by hand along with the code they
// describe.
std::string helpText() {
    // Limited-range 8-bit luma spans 219 codes over the 4096 working units.
    const double unitsPerCode = 4096.0 / 219.0;
    // Raw literals print exactly as laid out here, without passing through wrapped, so their lines
    // must be kept within the width by hand and any indentation added to them would show. The
    // paragraphs given to wrapped are the opposite: their source line breaks mean nothing, and
    // each string piece needs its own space at the join or two words run together.
    return std::string(R"(Usage: zidizaz [OPTIONS] [INPUT|-] [-o OUTPUT|-]
       zidizaz snapshot INPUT --frame N -o FILE.png [--crop X,Y,W,H] [--zoom N]
                        [SETTING OPTIONS]
       zidizaz tune INPUT [--port N] [--no-open] [--frame N] [SETTING OPTIONS]
       zidizaz ranges FILM N [--video-stream N]
       zidizaz join PART... --streams-from FILM -o OUTPUT [-q]

Removes block artefacts from video. Reads a film (a file, or standard input
when INPUT is - or missing): any video file FFmpeg's libraries read, or a
YUV4MPEG2 stream. Writes the film filtered (a file, or standard output when
OUTPUT is - or missing) into the container OUTPUT's extension names: the video
encoded (H.264 by libx264 unless --codec says otherwise), every other stream
(sound, subtitles, attachments, data), the chapters and metadata copied as
they are, every frame with its timestamp: sound the container cannot hold
encoded anew, other streams it cannot hold left out (each with a notice).
Standard output, and a name without an extension, get YUV4MPEG2: a YUV4MPEG2
stream so written comes out in its own format, header for header, and fits
ffmpeg pipes.

Settings (the plug-in's controls, with their labels there):
)") + groupHelp(HelpGroup::kSettings) +
           "\n" +
           wrapped("Strength and threshold are luma differences on the engine's working scale, where 4096 spans the "
                   "whole luma range: one 8-bit code of limited-range luma (16..235) is 4096 / 219 = " +
                       oneDecimal(unitsPerCode) + " units, so the default " + std::to_string(ZIDIZAZ_THRESHOLD_DEFAULT) +
                       " is about " + oneDecimal(ZIDIZAZ_THRESHOLD_DEFAULT / unitsPerCode) +
                       " codes (in full-range streams one code is 4096 / 255 = 16.1 units). Measured on real material: "
                       "blocks plain in flat areas (heavy MPEG-2, MJPEG, H.264 without its own deblocking) take "
                       "--strength 160 --threshold 120, up to 200 and 200, which takes a fifth to a quarter of the "
                       "grid away; the strong 8x8 luma steps stay, as they lie in the high band the filter adds "
                       "back. Film that looks fine loses fine texture even at the defaults: leave it unfiltered or "
                       "try --threshold 20. H.264 decoded with its deblocking shows little grid; the defaults at "
                       "most. zidizaz tune shows it; the README's Choosing settings has the figures.",
                   "  ", 2) +
           "\nStream options:\n" + groupHelp(HelpGroup::kStream) + "\n" +
           "Files and encoding (through FFmpeg's libraries):\n" + groupHelp(HelpGroup::kFiles) + "\n" +
           wrapped("Snapshot: writes one PNG picture of frame N with the setting options given: five labelled panels "
                   "(the source, the filtered frame, the difference (filtered minus source, amplified tenfold), the mask of "
                   "the pixels the threshold lets the smoother change, and the high band), the settings and the "
                   "frame's figures above them: the share of pixels smoothed and the blockiness (the mean luma step "
                   "across the 8-pixel block grid over the mean step inside the blocks; 1.00 means no grid shows) of "
                   "the source and of the filtered frame.") +
           groupHelp(HelpGroup::kSnapshot) + "\n" +
           wrapped("Tune: serves a page on this machine (127.0.0.1 only) to choose the settings by looking. It prints "
                   "the page's address, with a random token that only this run knows, and opens it in the default "
                   "browser when there is a display. The page shows one frame of INPUT (a video file or a YUV4MPEG2 "
                   "file; standard input cannot be tuned; a film is decoded from the keyframe before the frame, "
                   "which the page shows with its time) filtered, as it came, as a wipe between the two, as the difference, the "
                   "mask of the pixels smoothed or the high band, zoomed 1x to 8x; the five controls, the figures "
                   "above, and the command line that writes the whole film with the settings shown, beside it in its own "
                   "container, sound kept. --frame N and the "
                   "setting options give the frame and the settings the page starts with. Ctrl-C stops it.") +
           groupHelp(HelpGroup::kTune) + "\n" +
           wrapped("Ranges: prints the frames of N parts of FILM (a video file, not a pipe: its frames are counted "
                   "from its packets, without decoding it), one FIRST-LAST a line and nothing else, counted from 0 as "
                   "the filter command counts them: the parts cover the film once, without gaps, equal in frames "
                   "but where a part's first frame moves to the nearest keyframe, so that the parts can be filtered "
                   "apart with --range, on many machines, and joined. N may be at most the film's frames.") +
           "\n" +
           wrapped("Join: joins the parts of a film filtered apart (on many machines, each part a range of its "
                   "frames with the film's own timestamps) into OUTPUT, in the container its extension names: the "
                   "parts' video packet for packet in the order given, nothing encoded anew, and every other stream "
                   "(sound, subtitles, attachments), the chapters and the tags taken once from FILM as the filter "
                   "keeps them, so that no seam cuts the sound. Parts that do not fit together are refused, naming "
                   "the part: another codec, size, pixel format or time base, a part that does not begin with a "
                   "keyframe, frames missing or overlapping between two parts (half a frame of rounding allowed), "
                   "a part given twice or out of order, and a first or last part that does not reach the film's "
                   "first or last frame. Nothing is written on a refusal.") +
           groupHelp(HelpGroup::kJoin) + "\n" +
           wrapped("YUV4MPEG2 formats (the C tag): " + supportedColourSpaces() +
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

Memory: at most about  (2 x B + 3) x F + 18 x R x W x (T + 4) + 12 x R x W x E
  + 36 MB bytes, where W x H is the frame size, F the bytes of one frame as
  the stream stores it (W x H x 1.5 for 8-bit 4:2:0, x2 for 4:2:2, x3 for
  4:4:4, twice that above 8 bits), B the frames filtered at once (2 from 4
  threads on, else 1), T the threads, E = T - 4 from 5 threads on (else 0)
  and R the rows of the bands the filter works in, 16 x (H / (128 x T))
  between 16 and 64: 1080p 4:2:0 on 15 threads, about 72 MB; 8K, about
  0.50 GB. With --raw-yc, L x 36 x W x H + 18 x W x H + 36 MB, where L is 2
  from 8 threads on, else 1. The 36 MB are the program itself with a video
  file: FFmpeg's libraries, loaded only then, and the shared libraries they
  load are 31 MB resident before the first frame (most of it code that other
  processes share), thread stacks and allocator arenas a few MB more; a
  YUV4MPEG2 run loads none of them and stays about 20 MB below. Nothing else
  is taken before the first frame.

Incomplete input and Ctrl-C: a stream that ends inside a frame keeps the
  whole frames before it (a warning gives the byte offset, or for a file the
  frame and its time in the film; exit status 3); damage the decoder meets
  is reported with the frame and its time, and the run ends with status 3.
  The first Ctrl-C (SIGINT) stops reading, finishes the frames in flight and
  keeps a valid output of the frames done (a file's container is closed, so
  it plays); a second one, or any other signal, ends the run at once. A
  signal that comes once the output is complete changes nothing of it: the
  run finishes with its own status (a Ctrl-C still ends it by SIGINT) and
  says that the signal came. Any other failure leaves no new file and an
  existing output untouched.

Watching it filtered, with the sound: NUT on standard output holds the
  filtered frames uncompressed (lossless, with nothing to encode) beside the
  film's sound, for a player to read from the pipe (ffplay -, mpv -); or the
  element filters in GStreamer's player:
    zidizaz old.mpg --codec rawvideo --format nut -o - | ffplay -
    gst-launch-1.0 playbin uri=file:///path/old.mpg video-filter=zidizaz

Examples:
  zidizaz old.mpg -o clean.mkv
  zidizaz old.mpg -o clean.mp4 --strength 120 --threshold 100 --crf 16
  zidizaz old.mpg -o lossless.mkv --codec ffv1
  zidizaz tune old.mpg
  ffmpeg -i old.mpg -f yuv4mpegpipe - | zidizaz | ffmpeg -i - -c:v libx264 clean.mp4
  zidizaz in.y4m -o out.y4m --strength 80 --threshold 60
  zidizaz in.y4m -o out.y4m --frames 0-99,250,300-
  ffmpeg -i old.mpg -f yuv4mpegpipe - | zidizaz --high-band | ffplay -
  zidizaz snapshot in.y4m --frame 120 -o compare.png --threshold 80
  zidizaz snapshot in.y4m --frame 120 --crop 640,360,160,90 --zoom 4 -o blocks.png
  zidizaz tune in.y4m --frame 120
  zidizaz ranges old.mpg 8
  zidizaz --range 0-1499 old.mpg -o part1.mkv
  zidizaz join part1.mkv part2.mkv --streams-from old.mpg -o clean.mkv

Exit status: 0 on success, 1 when the input or output fails, 2 for bad options,
3 when the input ended inside a frame or was damaged, 130 (by SIGINT) when
interrupted.
)";
}

}  // namespace zidizaz::cli
