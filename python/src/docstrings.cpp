// SPDX-License-Identifier: BSD-2-Clause
#include "docstrings.h"

#include <string>
#include <utility>

#include "zidizaz/zidizaz.h"

namespace zidizaz::python::docstrings {
namespace {

// `words` broken into lines of at most 84 columns, the first starting at
// column `first`, the others indented by four spaces.
std::string wrapped(const std::string& words, std::size_t first) {
    // Lines are filled greedily: a word stays on the current line if it and the space before it
    // end by this column. At column 80 a three-letter word still fits (80 + 1 + 3 = 84), while a
    // four-letter one would reach 85 and moves down.
    constexpr std::size_t kColumns = 84;
    std::string text;
    // Counts bytes, which equals columns for ASCII text. It starts at `first` because the caller's
    // line already holds the name of the argument.
    std::size_t column = first;
    std::size_t at = 0;
    while (at < words.size()) {
        std::size_t end = words.find(' ', at);
        // The last word has no space after it and runs to the end. `at` then becomes size + 1,
        // which ends the loop; empty `words` never enters it and gives an empty text.
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(at, end - at);
        // The first word is never moved down, even if it passes the limit, so the text begins
        // right behind what precedes it. Nor is a line broken while it is no wider than the
        // indent, where a break would gain no room.
        if (column > 4 && column + 1 + word.size() > kColumns && !text.empty()) {
            text += "\n    ";
            column = 4;
        } else if (!text.empty()) {
            // The space is put back only within a line; at a break the newline and indent take its
            // place.
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        at = end + 1;
    }
    return text;
}

// The text with every {NAME} replaced by the header's number of that name,
// and every {CONTROL_HELP} by the library's line on that control.
std::string withNumbers(std::string text) {
    // The braces are part of each name, so a plain word in the prose can't match. A placeholder
    // missing from this table stays in the docstring as written, so a new one needs its entry
    // here.
    const std::pair<const char*, long> numbers[] = {
        {"{STRENGTH_MIN}", ZIDIZAZ_STRENGTH_MIN},       {"{STRENGTH_MAX}", ZIDIZAZ_STRENGTH_MAX},
        {"{STRENGTH_DEFAULT}", ZIDIZAZ_STRENGTH_DEFAULT}, {"{THRESHOLD_MIN}", ZIDIZAZ_THRESHOLD_MIN},
        {"{THRESHOLD_MAX}", ZIDIZAZ_THRESHOLD_MAX},     {"{THRESHOLD_DEFAULT}", ZIDIZAZ_THRESHOLD_DEFAULT},
        {"{MODE_MIN}", ZIDIZAZ_MODE_MIN},               {"{MODE_MAX}", ZIDIZAZ_MODE_MAX},
        {"{MODE_DEFAULT}", ZIDIZAZ_MODE_DEFAULT},       {"{MAX_THREADS}", ZIDIZAZ_MAX_THREADS},
        {"{MIN_BIT_DEPTH}", ZIDIZAZ_MIN_BIT_DEPTH},     {"{MAX_BIT_DEPTH}", ZIDIZAZ_MAX_BIT_DEPTH},
        {"{DEFAULT_MAX_WIDTH}", ZIDIZAZ_DEFAULT_MAX_WIDTH}, {"{DEFAULT_MAX_HEIGHT}", ZIDIZAZ_DEFAULT_MAX_HEIGHT},
    };
    // The numbers go in before the help lines, because the wrapping below measures its starting
    // column from the text as it then stands. Help text inserted afterwards is not searched for
    // number placeholders.
    for (const auto& [name, value] : numbers) {
        const std::string number = std::to_string(value);
        // Replaces every occurrence, going on behind the number just inserted. A name the text
        // lacks gives npos at once and is passed over.
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + number.size())) {
            text.replace(at, std::string(name).size(), number);
        }
    }
    // What each control does, in the library's words, wrapped under its name.
    const std::pair<const char*, zidizaz_control_index> helps[] = {
        {"{STRENGTH_HELP}", ZIDIZAZ_CONTROL_STRENGTH}, {"{THRESHOLD_HELP}", ZIDIZAZ_CONTROL_THRESHOLD},
        {"{MODE_HELP}", ZIDIZAZ_CONTROL_MODE}, {"{HIGH_BAND_HELP}", ZIDIZAZ_CONTROL_HIGH_BAND}};
    for (const auto& [name, index] : helps) {
        // Only the first occurrence is replaced, which is enough because the shared argument text
        // holds each help name once. The texts of the class and its __init__ hold none and pass
        // through unchanged.
        const std::size_t at = text.find(name);
        if (at == std::string::npos) continue;
        // When no newline precedes the name, rfind gives npos, and adding 1 wraps it to 0, the
        // start of the text.
        const std::size_t lineStart = text.rfind('\n', at) + 1;
        // The distance from the line start is the column where the help begins: 10 behind
        // "strength: ", 22 behind "high_band: True gives ".
        text.replace(at, std::string(name).size(), wrapped(zidizaz_control_at(index)->help, at - lineStart));
    }
    return text;
}

// What filter() and Filter.filter() say of the arguments they share.
const char* const kPlaneArguments = R"(y, u, v: the planes, 2-D numpy arrays (rows, columns) of uint8 for 8 bits or of
    uint16 for 9 to 16 bits (the code in the low bits, in the machine's byte order).
    C-ordered arrays and strided views (a crop, a decoder's padded plane) are read
    where they lie. u and v measure ceil(width / 2) columns in 4:2:0 and 4:2:2,
    ceil(width / 4) in 4:1:1 (DV's), and ceil(height / 2) rows in 4:2:0; for
    "mono" they are None.
chroma: "420", "422", "411", "444" or "mono".
bit_depth: {MIN_BIT_DEPTH} to {MAX_BIT_DEPTH}.
range: "limited" (8-bit luma 16 to 235, chroma 16 to 240, scaled up for more bits)
    or "full".
strength: {STRENGTH_HELP}.
    {STRENGTH_MIN} to {STRENGTH_MAX} (any 32-bit integer is taken), on the working scale where
    4096 spans the luma range (one 8-bit limited-range code is 18.7).
threshold: {THRESHOLD_HELP}.
    {THRESHOLD_MIN} to {THRESHOLD_MAX}; 0 or less gives the frame back byte for byte up to 12 bits.
mode: {MODE_HELP}.
high_band: True gives {HIGH_BAND_HELP}.
out: where to write the result instead of new arrays: for "mono" an array like y,
    otherwise a tuple (y, u, v) of arrays like the planes; they may be strided views,
    interleaved chroma or the planes themselves.
)";

// And what they return and raise.
const char* const kResultAndErrors = R"(
Returns the filtered y plane for "mono", otherwise a tuple (y, u, v); with out,
out's arrays. The bytes are those of the zidizaz command for the same frame and
settings, at every level and thread count.

Raises TypeError for an argument of the wrong type and planes of the wrong dtype,
ValueError for shapes that do not fit the layout, a 3-D array and values the library
refuses (its message says which), MemoryError when the memory for a larger frame
cannot be had)";

}  // namespace

// This literal holds no placeholders and lives as long as the program, so it is returned directly.
// A {NAME} added here would reach the reader unreplaced unless the text went through withNumbers
// first.
const char* module() {
    return R"(The zidizaz deblocking filter on numpy planes.

Every 16x16 macroblock of a frame makes a DCT round trip that keeps only the lowest
frequencies; a pixel whose luma lies close to that low-band picture is replaced by an
eight-direction, adaptive-length, weighted average. Results are exact: the same bytes
as the zidizaz command, on every machine, at every instruction-set level and for any
number of threads.

    import zidizaz
    with zidizaz.Filter(max_width=1920, max_height=1080) as f:
        for y, u, v in frames:                 # uint8 planes of 4:2:0 frames
            y, u, v = f.filter(y, u, v, strength=80, threshold=60)

zidizaz.filter() does the same for a few frames without keeping a Filter.)";
}

// The filled-in text is a function-local static: it is built once, on the first call, and the
// pointer returned stays valid until the program's static objects are destroyed. A plain local
// string would leave the caller with a dangling pointer. The other texts with numbers are kept the
// same way.
const char* filterClass() {
    static const std::string text = withNumbers(
        R"(Filter(max_width={DEFAULT_MAX_WIDTH}, max_height={DEFAULT_MAX_HEIGHT}, threads=0, isa="best")
--

One library context, reused for every frame: it holds the work memory for frames up
to max_width x max_height (a larger frame grows it, once) and the threads, so nothing
is allocated per frame. threads=0 filters on all cores, 1 on the calling thread alone,
up to {MAX_THREADS}; isa is one of isa_names(), "best" the fastest this machine runs.
Neither changes the result.

The interpreter lock is released while a frame is filtered, so other Python threads
run beside it; calls on one Filter from several threads take their turns. Use it as a
context manager, or call close(), to give its memory and threads back at once.

Raises ValueError for options the library refuses, RuntimeError when the system does
not start the threads.)");
    return text.c_str();
}

// Repeats the parameters of the class docstring with `self` in front, so a changed default or a
// new option has to be entered in both signatures.
const char* filterInit() {
    static const std::string text = withNumbers(
        R"(__init__(self, max_width={DEFAULT_MAX_WIDTH}, max_height={DEFAULT_MAX_HEIGHT}, threads=0, isa="best")
--

Makes the Filter: see help(zidizaz.Filter).)");
    return text.c_str();
}

const char* filterMethod() {
    // The pieces are joined before withNumbers runs, so the placeholders inside the shared
    // argument text are filled in too. The std::string around kPlaneArguments is what makes +
    // work, since two character pointers cannot be added.
    static const std::string text = withNumbers(
        R"(filter(self, y, u=None, v=None, *, chroma="420", bit_depth=8, range="limited", strength={STRENGTH_DEFAULT}, threshold={THRESHOLD_DEFAULT}, mode={MODE_DEFAULT}, high_band=False, out=None)
--

Filters one frame.

)" + std::string(kPlaneArguments) + kResultAndErrors + "; ValueError too once the Filter is closed.");
    return text.c_str();
}

// Shares its argument and result texts with filterMethod, so an edit to either constant shows in
// both. The line on threads and isa fits between them because kPlaneArguments ends with a newline
// and kResultAndErrors begins with one, which leaves a blank line before "Returns".
// kResultAndErrors stops without a full stop so that each function can end the sentence: a closed
// Filter is mentioned there, and only a full stop is added here.
const char* filterFunction() {
    static const std::string text = withNumbers(
        R"(filter(y, u=None, v=None, *, chroma="420", bit_depth=8, range="limited", strength={STRENGTH_DEFAULT}, threshold={THRESHOLD_DEFAULT}, mode={MODE_DEFAULT}, high_band=False, out=None, threads=0, isa="best")
--

Filters one frame with a context made for it and given back at once: for scripts
that filter a few frames. For a stream, keep a Filter, which reuses its memory and
threads.

)" + std::string(kPlaneArguments) + "threads, isa: as for Filter.\n" + kResultAndErrors + ".");
    return text.c_str();
}

// No numbers to fill in, so the literal is returned as it stands, as are the ones below.
const char* reserve() {
    return R"(reserve(self, width, height)
--

Grows the Filter's memory to hold width x height frames now rather than at the first
such frame (it never shrinks).)";
}

// The ValueError promised here is also named at the end of filterMethod's text; the two have to
// agree.
const char* close() {
    return R"(close(self)
--

Gives the Filter's memory and threads back; later calls raise ValueError. Closing
twice does nothing.)";
}

// The signature has no `self`, since this is called on the module and not on a Filter.
const char* bestIsa() {
    return R"(best_isa()
--

The instruction-set level isa="best" runs at on this machine, e.g. "avx2".)";
}

// Callers may rely on the order stated here, "best" first and then upwards from "reference", so
// the list returned has to keep it.
const char* isaNames() {
    return R"(isa_names()
--

The names isa takes, "best" first, then every level from "reference" (the plain code
that describes the algorithm) up. A level the machine lacks runs as the best one it
has below it; every level gives the same bytes.)";
}

}  // namespace zidizaz::python::docstrings
