// SPDX-License-Identifier: BSD-2-Clause
#include "cli/help_text.h"
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "cli/base/cli_error.h"
#include "cli/option_table.h"

namespace zidizaz::cli {
namespace {

// Checks the command-line parser from both sides: argument lists it must accept are parsed and the
// resulting fields compared, and lists it must refuse are expected to throw with a given text.
// This helper is the short way in for the accepting tests; tests of refusals and of the
// instruction set call parseCommandLine themselves, the latter to pass an environment value as
// well. Other tests go past the parser, applying single rows of the option table or comparing the
// help text with that table. Each test builds its own input, so their order does not matter.
CommandLine parse(std::vector<std::string> arguments) { return parseCommandLine(arguments); }

TEST(Options, DefaultsAreTheControlsDefaultsFromStandardInputToStandardOutput) {
    const CommandLine line = parse({});
    EXPECT_EQ(line.command, Command::kFilter);
    EXPECT_EQ(line.input, "-");
    EXPECT_EQ(line.output, "-");
    EXPECT_EQ(line.settings.strength, 50);
    EXPECT_EQ(line.settings.threshold, 50);
    EXPECT_EQ(line.settings.mode, 0);
    EXPECT_EQ(line.settings.show_high_band, 0);
    // Leaving out --frames must mean the whole input, not an empty selection.
    EXPECT_TRUE(line.frames.selectsAll());
    // rawYc is empty unless --raw-yc is given, so code that reads its width or height has to test
    // it first.
    EXPECT_FALSE(line.rawYc);
    EXPECT_FALSE(line.quiet);
}

TEST(Options, GnuFormsOptionsAndOperandsInAnyOrder) {
    // One command line mixes the spellings: a value as the next argument, after '=' and joined to
    // a short option (-oout.y4m), with the input standing between options. The -1 after --strength
    // must be taken as its value although it begins with a dash.
    const CommandLine line = parse({"--strength", "-1", "in.y4m", "--threshold=200", "--mode", "2", "--high-band",
                                    "-oout.y4m", "--frames", "0-9,20", "--raw-yc=720x576", "-q"});
    EXPECT_EQ(line.input, "in.y4m");
    EXPECT_EQ(line.output, "out.y4m");
    EXPECT_EQ(line.settings.strength, -1);
    EXPECT_EQ(line.settings.threshold, 200);
    EXPECT_EQ(line.settings.mode, 2);
    EXPECT_EQ(line.settings.show_high_band, 1);
    // The list 0-9,20 is a range plus a single frame: 20 is in it, while 10 falls just past the
    // inclusive end of the range.
    EXPECT_TRUE(line.frames.contains(20));
    EXPECT_FALSE(line.frames.contains(10));
    // ASSERT rather than EXPECT, because the next lines dereference rawYc and the test has to stop
    // here if it is empty.
    ASSERT_TRUE(line.rawYc);
    EXPECT_EQ(line.rawYc->width, 720);
    EXPECT_EQ(line.rawYc->height, 576);
    EXPECT_TRUE(line.quiet);

    // A lone dash is a name for the standard streams, not an option: the first is the value of -o,
    // the second the input operand.
    EXPECT_EQ(parse({"-o", "-", "-"}).output, "-");
    EXPECT_EQ(parse({"--output", "x.y4m"}).output, "x.y4m");
    // After "--" everything is an operand, which is how a file whose name begins with dashes can
    // be given.
    EXPECT_EQ(parse({"--", "--odd-name.y4m"}).input, "--odd-name.y4m");
    EXPECT_EQ(parse({"--help"}).command, Command::kHelp);
    EXPECT_EQ(parse({"--strength", "7", "-V"}).command, Command::kVersion);
}

// The streams kept and the sound's encoding, as their rows of the table
// take them (a container that holds them is FFmpeg's side to choose): the
// specifiers of every --streams in order, the encoder's name, the rate in
// bits a second.
TEST(Options, StreamsAndSound) {
    // This local hides the helper function parse for the rest of the test. The rows are applied to
    // it directly, so the checks parseCommandLine makes across several options are not part of
    // this test.
    OptionParse parse;
    // The result of findOption is dereferenced unchecked, so only names that are in the table may
    // be passed here.
    const auto apply = [&](const char* option, const char* value) { findOption(option)->apply(parse, option, value); };
    // Commas separate specifiers and colons belong to them: "a,s:0" gives "a" and "s:0". The
    // second --streams adds to the list instead of replacing it.
    apply("--streams", "a,s:0");
    apply("--streams", "m:language:eng");
    apply("--audio-codec", "aac");
    apply("--audio-bitrate", "128k");
    // A reference into the parse state, so the --audio-bitrate values applied further down show up
    // in it without being fetched again.
    const StreamSettings& streams = parse.line.streams;
    EXPECT_EQ(streams.streams, (std::vector<std::string>{"a", "s:0", "m:language:eng"}));
    EXPECT_EQ(streams.audioCodec, "aac");
    // The suffixes are decimal: 128k is 128 * 1000, not 128 * 1024.
    EXPECT_EQ(streams.audioBitrate, 128000);
    // A repeated --audio-bitrate replaces the earlier rate, unlike --streams, which collects.
    apply("--audio-bitrate", "2M");
    EXPECT_EQ(streams.audioBitrate, 2000000);
    apply("--audio-bitrate", "96000");
    EXPECT_EQ(streams.audioBitrate, 96000);
    EXPECT_TRUE(streams.given());
    EXPECT_FALSE(StreamSettings().given());
}

TEST(Options, Snapshot) {
    const CommandLine line = parse({"snapshot", "in.y4m", "--frame", "12", "-o", "compare.png", "--threshold", "80"});
    EXPECT_EQ(line.command, Command::kSnapshot);
    EXPECT_EQ(line.input, "in.y4m");
    EXPECT_EQ(line.snapshotFrame, 12);
    EXPECT_EQ(line.output, "compare.png");
    EXPECT_EQ(line.settings.threshold, 80);
    // Without --crop the region is empty rather than a rectangle of zero size; a crop of zero
    // width is refused as an error in the table of bad values.
    EXPECT_FALSE(line.crop);
    EXPECT_EQ(line.zoom, 1);
    // Also covers frame 0 as a valid number, 8 as the largest zoom, and the picture's ending in
    // capitals, which must pass the same check as .png.
    const CommandLine part = parse({"snapshot", "in.y4m", "--frame=0", "--crop", "0,16,640,360", "--zoom=8", "-o", "A.PNG"});
    EXPECT_EQ(part.crop, (preview::Region{0, 16, 640, 360}));
    EXPECT_EQ(part.zoom, 8);
    // The dash is exempt from the rule that a snapshot's output must end in .png.
    EXPECT_EQ(parse({"snapshot", "in.y4m", "--frame", "0", "-o", "-"}).output, "-");
    // Only as the first argument is "snapshot" the subcommand.
    EXPECT_EQ(parse({"-q", "snapshot"}).input, "snapshot");
}

TEST(Options, BadOptionsAndValuesAreRefusedWithTheReason) {
    // The message is a fragment that must occur in the error's text, so a row can give just the
    // part that matters to it.
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Several rows break one rule while leaving others unmet: snapshot --zoom 9 has neither
    // --frame nor -o, yet the zoom must be what is reported, so values are checked before required
    // options. Overflow is told differently by option: a --strength too long for an integer is
    // "not a whole number", while 99999999999999999k, about 1e20 bits a second, is reported as
    // outside the range.
    const Case cases[] = {
        {{"--strength", "201"}, "--strength: 201 is outside -1 to 200"},
        {{"--strength=-2"}, "--strength: -2 is outside -1 to 200"},
        {{"--threshold", "1000"}, "--threshold: 1000 is outside -1 to 200"},
        {{"--mode", "3"}, "--mode: 3 is outside 0 to 2"},
        {{"--mode", "-1"}, "--mode: -1 is outside 0 to 2"},
        {{"--strength", "abc"}, "--strength: 'abc' is not a whole number"},
        {{"--strength", "5x"}, "--strength: '5x' is not a whole number"},
        {{"--strength", "99999999999999999999"}, "is not a whole number"},
        {{"--threshold"}, "--threshold needs a value"},
        {{"--frames", "3-1"}, "--frames: range '3-1' ends before it starts"},
        {{"--raw-yc", "720"}, "--raw-yc: '720' is not a frame size WIDTHxHEIGHT"},
        {{"--raw-yc", "0x5"}, "frame size 0x5 is empty"},
        {{"--raw-yc", "20000x20000"}, "too large"},
        {{"--high-band=1"}, "--high-band takes no value"},
        {{"--strenght", "5"}, "unknown option '--strenght'"},
        {{"-x"}, "unknown option '-x'"},
        {{"a.y4m", "b.y4m"}, "more than one input given ('a.y4m', 'b.y4m'); name the output with -o"},
        {{"-o", ""}, "-o needs a file name"},
        {{"in.mkv", "--pixel-format", "", "-o", "out.mkv"}, "--pixel-format needs a pixel format's name, e.g. yuv420p"},
        {{"in.mkv", "--pixel-format", "yuv420p", "-o", "out.y4m"},
         "--pixel-format applies to an encoded output; YUV4MPEG2 carries the frames uncompressed"},
        {{"in.mkv", "--pixel-format", "yuv420p", "--format", "yuv4mpegpipe", "-o", "out.mkv"},
         "--pixel-format applies to an encoded output"},
        {{"in.mkv", "--streams", "a,,s", "-o", "out.mkv"}, "--streams: 'a,,s' holds an empty specifier"},
        {{"in.mkv", "--streams", "a,", "-o", "out.mkv"}, "--streams: 'a,' holds an empty specifier"},
        {{"in.mkv", "--audio-bitrate", "96q", "-o", "out.mp4"}, "--audio-bitrate: '96q' is not a bit rate"},
        {{"in.mkv", "--audio-bitrate", "k", "-o", "out.mp4"}, "--audio-bitrate: 'k' is not a bit rate"},
        {{"in.mkv", "--audio-bitrate", "20M", "-o", "out.mp4"}, "--audio-bitrate: 20M is outside 1k to 10M"},
        {{"in.mkv", "--audio-bitrate", "999", "-o", "out.mp4"}, "--audio-bitrate: 999 is outside 1k to 10M"},
        {{"in.mkv", "--audio-bitrate", "99999999999999999k", "-o", "out.mp4"}, "is outside 1k to 10M"},
        {{"in.mkv", "--audio-codec", "", "-o", "out.mkv"}, "--audio-codec needs an encoder's name"},
        {{"in.mkv", "--audio-codec", "aac", "-o", "out.y4m"},
         "--audio-codec applies to a container that holds more than the video; YUV4MPEG2 carries the frames alone"},
        {{"in.mkv", "--streams", "a", "--format", "yuv4mpegpipe", "-o", "out.mkv"},
         "--streams applies to a container that holds more than the video"},
        {{"--raw-yc", "720x576", "--audio-bitrate", "96k"}, "--audio-bitrate does not apply to --raw-yc"},
        {{"--frame", "3"}, "--frame belongs to snapshot and tune; to filter only some frames use --frames LIST"},
        {{"snapshot", "in.y4m", "--high-band"}, "--high-band does not apply to snapshot: its picture shows the high band"},
        {{"--threads", "1025"}, "--threads: 1025 is outside the range 0 to 1024"},
        {{"snapshot", "in.y4m", "-o", "x.png"}, "snapshot needs --frame N"},
        {{"snapshot", "in.y4m", "--frame", "3"}, "snapshot needs -o FILE.png"},
        {{"snapshot", "in.y4m", "--frame", "-3", "-o", "x.png"}, "--frame: frames count from 0, -3 is negative"},
        {{"snapshot", "in.y4m", "--frame", "3", "-o", "x.png", "--frames", "1"}, "--frames does not apply to snapshot"},
        {{"snapshot", "in.y4m", "--frame", "3", "-o", "x.jpg"},
         "-o x.jpg: a snapshot is a PNG picture; name it FILE.png (or - for standard output)"},
        {{"snapshot", "in.y4m", "--frame", "3", "-o", "png"}, "a snapshot is a PNG picture"},
        {{"--crop", "0,0,8,8"}, "--crop belongs to snapshot"},
        {{"--zoom", "2"}, "--zoom belongs to snapshot"},
        {{"snapshot", "--zoom", "9"}, "--zoom: 9 is outside 1 to 8"},
        {{"snapshot", "--zoom", "0"}, "--zoom: 0 is outside 1 to 8"},
        {{"snapshot", "--crop", "0,0,8"}, "--crop: '0,0,8' is not X,Y,WIDTH,HEIGHT"},
        {{"snapshot", "--crop", "0,0,8,8,8"}, "is not X,Y,WIDTH,HEIGHT"},
        {{"snapshot", "--crop", "0,,8,8"}, "is not X,Y,WIDTH,HEIGHT"},
        {{"snapshot", "--crop", "-1,0,8,8"}, "is not X,Y,WIDTH,HEIGHT"},
        {{"snapshot", "--crop", "0,0,8,8,"}, "is not X,Y,WIDTH,HEIGHT"},
        {{"snapshot", "--crop", "0,0,99999,8"}, "whole numbers from 0 to 16384"},
        {{"snapshot", "--crop", "0,0,0,8"}, "--crop: 0,0,0,8 is empty"},
    };
    for (const Case& c : cases) {
        try {
            // The call must throw. Reaching the line after it means the arguments were accepted,
            // and that is recorded as a failure without ending the loop, so the remaining rows
            // still run.
            parseCommandLine(c.arguments);
            ADD_FAILURE() << "accepted " << c.arguments[0];
        } catch (const CliError& error) {
            // Prints the whole message on a mismatch, since the row holds only a fragment of it.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(Options, UnknownOptionsNameTheOptionMostLikelyMeant) {
    // These texts are compared whole, unlike the fragments in the test before. That is what makes
    // the rows without a suggestion meaningful: "unknown option '--colour'" fails if any "did you
    // mean" follows. Note the boundary between --thr, which lists both options it begins, and
    // --th, which gets the plain message.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--strenght", "5"}, "unknown option '--strenght'; did you mean --strength?"},
        {{"--Threshold=5"}, "unknown option '--Threshold'; did you mean --threshold?"},
        {{"--treads", "2"}, "unknown option '--treads'; did you mean --threads?"},
        {{"--high-bnad"}, "unknown option '--high-bnad'; did you mean --high-band?"},
        // A long name with one dash reads as its first letter.
        {{"-strength", "5"}, "unknown option '-s'; did you mean --strength?"},
        // The only option it begins.
        {{"--thresh", "5"}, "unknown option '--thresh'; did you mean --threshold?"},
        // The beginning of two or more: no guess at one of them, every one named.
        {{"--encoder", "slow"},
         "ambiguous option '--encoder': it begins both --encoder-preset and --encoder-options; give the whole name"},
        {{"--encoder=slow"},
         "ambiguous option '--encoder': it begins both --encoder-preset and --encoder-options; give the whole name"},
        {{"--thr", "5"}, "ambiguous option '--thr': it begins both --threshold and --threads; give the whole name"},
        {{"snapshot", "--enc"}, "ambiguous option '--enc': it begins both --encoder-preset and --encoder-options; give the whole name"},
        // Nothing close: no guess.
        {{"--colour"}, "unknown option '--colour'"},
        {{"--th", "5"}, "unknown option '--th'"},
        {{"-x"}, "unknown option '-x'"},
    };
    for (const auto& [arguments, message] : cases) {
        try {
            parseCommandLine(arguments);
            ADD_FAILURE() << "accepted " << arguments[0];
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), message);
            // A mistyped option must also carry the usage exit status, so scripts can tell it from
            // other failures.
            EXPECT_EQ(error.exitStatus(), kExitUsage) << message;
        }
    }
}

// --threads 0, and no --threads at all, filter on one thread per core (as
// many as a run may have at most); a number is taken as it is.
TEST(Options, ThreadsZeroAndNoOptionMeanOneThreadPerCore) {
    // hardware_concurrency may return 0 when the count is unknown, and the clamp turns that into
    // one thread. The upper bound equals the largest value --threads accepts. The bounds are
    // unsigned because std::clamp needs all its arguments to be of one type.
    const int cores = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 1024u));
    const std::vector<std::string> perCore[] = {{}, {"--threads", "0"}, {"--threads=0"}, {"-q", "--threads", "0", "in.y4m"}};
    for (const std::vector<std::string>& arguments : perCore) {
        EXPECT_EQ(parse(arguments).threadCount(), cores) << (arguments.empty() ? "no option" : arguments[0]);
    }
    // 1024 is the last accepted value; 1025 is among the refused ones above.
    for (const int threads : {1, 3, 1024}) {
        EXPECT_EQ(parse({"--threads", std::to_string(threads)}).threadCount(), threads);
    }
}

// --help and the parser are made from one table: every option line of --help
// names options the parser knows, and every option of the table has its line.
TEST(Options, HelpAndParserComeFromOneTable) {
    const std::string help = helpText();
    // Sets, because they are compared as a whole at the end, where order and repetition must not
    // count.
    std::set<std::string> listed;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 tests only the start of the line. Paragraphs and the deeper
        // indented continuation lines are skipped, even when they mention an option.
        if (line.rfind("  -", 0) != 0) continue;
        // "  -o, --output F  write to F...": the names end where two spaces
        // begin; a word that starts with '-' is one, the others are values.
        std::istringstream words(line.substr(2, line.find("  ", 2) - 2));
        // For "  -o, --output F  write to F" the cut begins at 2 and the next double space is at
        // 16, leaving the 14 characters "-o, --output F". The comma is dropped from "-o,", both
        // names are kept and F is passed over. A line with no second double space is taken to its
        // end, as substr limits the length.
        for (std::string word; words >> word;) {
            if (word.back() == ',') word.pop_back();
            if (word[0] == '-') listed.insert(word);
        }
    }
    std::set<std::string> tabled;
    for (const OptionSpec& option : optionTable()) {
        SCOPED_TRACE(option.name);
        // The leading newline ties the match to the start of a line, so a mention of the option
        // within a paragraph does not count as its entry.
        EXPECT_NE(help.find("\n  " + optionNames(option)), std::string::npos);
        std::vector<std::string> spellings = {option.name};
        if (option.shortName != 0) spellings.push_back(std::string("-") + option.shortName);
        for (const std::string& spelled : spellings) {
            tabled.insert(spelled);
            // Given to a command that takes it, the parser knows it (its
            // value may be missing: that is another message).
            std::vector<std::string> arguments;
            // commands is a set of bits, one per command. Filtering is the command without a word
            // of its own, so an option it takes can stand alone; otherwise the first command that
            // takes the option is named in front, with join as the remaining choice.
            if ((option.commands & kInFilter) == 0) {
                arguments.push_back((option.commands & kInSnapshot) != 0 ? "snapshot"
                                    : (option.commands & kInTune) != 0   ? "tune"
                                                                         : "join");
            }
            arguments.push_back(spelled);
            try {
                // Both outcomes are fine here: an option without a value may parse, and one that
                // lacks its value throws. Only the three texts below, which mean the parser does
                // not know the option or refuses it for this command, fail the test.
                parseCommandLine(arguments);
            } catch (const UsageError& error) {
                const std::string message = error.what();
                EXPECT_EQ(message.find("unknown option"), std::string::npos) << message;
                EXPECT_EQ(message.find(spelled + " does not apply"), std::string::npos) << message;
                EXPECT_EQ(message.find(spelled + " belongs to"), std::string::npos) << message;
            }
        }
    }
    // Equality checks both directions at once: a name printed in the help but missing from the
    // table fails just as a table row without a help line does.
    EXPECT_EQ(listed, tabled);
    // The controls' ranges are the library's.
    EXPECT_NE(help.find("\"強度\", " + std::to_string(ZIDIZAZ_STRENGTH_MIN) + ".." + std::to_string(ZIDIZAZ_STRENGTH_MAX) +
                        " (default " + std::to_string(ZIDIZAZ_STRENGTH_DEFAULT) + ")"),
              std::string::npos);
}

// --isa wins over ZIDIZAZ_ISA; a bad variable counts only where it is used.
TEST(Options, InstructionSetFromTheOptionOrTheEnvironment) {
    struct Case {
        std::vector<std::string> arguments;
        // Null stands for a variable that is not set, as the failure text prints it.
        const char* variable;
        zidizaz_isa isa;
    };
    // The row with --isa best beside "nonsense" shows that a bad variable is ignored once the
    // option is given. --version does use the variable, so a good value sets its result here and a
    // bad one is refused in the loop below.
    const Case cases[] = {
        {{}, nullptr, ZIDIZAZ_ISA_BEST},
        {{}, "", ZIDIZAZ_ISA_BEST},
        {{"--isa", "reference"}, nullptr, ZIDIZAZ_ISA_REFERENCE},
        {{"--isa=avx2"}, "sse2", ZIDIZAZ_ISA_AVX2},
        {{"--isa", "avx512"}, nullptr, ZIDIZAZ_ISA_AVX512},
        {{}, "avx512", ZIDIZAZ_ISA_AVX512},
        {{}, "sse2", ZIDIZAZ_ISA_SSE2},
        {{"--isa", "best"}, "nonsense", ZIDIZAZ_ISA_BEST},
        {{"--version"}, "reference", ZIDIZAZ_ISA_REFERENCE},
        {{"snapshot", "in.y4m", "--frame", "1", "-o", "x.png", "--isa", "sse2"}, nullptr, ZIDIZAZ_ISA_SSE2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseCommandLine(c.arguments, c.variable).isa, c.isa)
            << (c.arguments.empty() ? "" : c.arguments[0]) << " " << (c.variable ? c.variable : "(unset)");
    }
    // The tuple type is written out on the first entry because the list's element type is deduced
    // from it; the plain braced entries after it could not supply one. "AVX2" is refused because
    // the names are matched in lower case.
    for (const auto& [arguments, variable, part] :
         {std::tuple<std::vector<std::string>, const char*, const char*>{{"--isa", "avx1024"}, nullptr, "--isa: 'avx1024'"},
          {{}, "AVX2", "ZIDIZAZ_ISA=AVX2"},
          {{"--version"}, "fast", "ZIDIZAZ_ISA=fast"}}) {
        try {
            parseCommandLine(arguments, variable);
            ADD_FAILURE() << part << " was accepted";
        } catch (const UsageError& error) {
            // The message must show where the bad name came from, the option or the variable, and
            // then list the names that would be accepted.
            EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("reference, sse2, avx2, avx512 or best"), std::string::npos);
        }
    }
    // For the best set the version text has to give the name of what bestIsa() returns, so a user
    // sees which code would run.
    EXPECT_NE(versionText(ZIDIZAZ_ISA_REFERENCE).find("instruction set: reference"), std::string::npos);
    EXPECT_NE(versionText(ZIDIZAZ_ISA_BEST).find(std::string("instruction set: ") + isaName(bestIsa())), std::string::npos);
}

// The help with every run of spaces and line breaks made one space: the
// paragraphs are wrapped by the program, so a phrase may span two lines.
std::string asOneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        // Line breaks become spaces before the test below, so a break followed by indentation
        // merges into a single space.
        const char shown = c == '\n' ? ' ' : c;
        // A space is added only if the last character kept is not one; "a \n  b" becomes "a b".
        // The test for empty comes first because back() may not be called on an empty string. A
        // leading run is reduced to one space, not removed.
        if (shown != ' ' || line.empty() || line.back() != ' ') line += shown;
    }
    return line;
}

TEST(Options, HelpExplainsTheOptionsTheConversionAndFfmpegUse) {
    const std::string help = helpText();
    const std::string flowing = asOneLine(help);
    for (const char* part : {"--strength", "--threshold", "--mode", "--high-band", "--frames", "--raw-yc", "--quiet",
                             "--version", "snapshot", "XCOLORRANGE=FULL", "round((Y  - 16k)", "ffmpeg -i old.mpg",
                             "強度", "閾値", "高域確認", "マークのみ", "--crop", "--zoom", "18.7 units",
                             "about 2.7 codes", "blocks plain in flat areas", "zidizaz old.mpg -o clean.mkv", "zidizaz tune INPUT", "--port N", "--no-open"}) {
        // Both forms are needed. The formula "round((Y  - 16k)" has two spaces and can only be
        // found in the text as printed, while a phrase broken by wrapping can only be found in the
        // flowing one.
        EXPECT_TRUE(help.find(part) != std::string::npos || flowing.find(part) != std::string::npos) << part;
    }
}

}  // namespace
}  // namespace zidizaz::cli
