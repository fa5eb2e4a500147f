// SPDX-License-Identifier: BSD-2-Clause
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <thread>

#include "cli/base/cli_error.h"
#include "cli/option_table.h"

#ifndef ZIDIZAZ_VERSION
// Stands in when the build does not define the version on the compiler's command line, so that the
// file still compiles; versionText then prints this word.
#define ZIDIZAZ_VERSION "unknown"
#endif

namespace zidizaz::cli {
namespace {

// Walks the arguments, handing out options with their values and operands.
class ArgumentCursor {
public:
    // Keeps a reference, not a copy: the vector has to outlive the cursor and stay unchanged while
    // it is read.
    explicit ArgumentCursor(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool done() const { return index_ >= arguments_.size(); }
    // Does not check for the end, so done() has to be false before each call.
    const std::string& next() { return arguments_[index_++]; }

    // A value joined to the option ("--crf=20", "-oFILE") comes first, else the next argument is
    // used up whatever it looks like; that is how "--strength -1" and "-o -" work. The joined
    // value is cleared once taken, because parseCommandLine treats one still there as a value
    // given to a switch.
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

bool hasPngExtension(const std::string& path) {
    // Without this the subtraction below would wrap around for a short name.
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    // Lowers the ASCII letters by hand, which does not depend on the locale, so "shot.PNG" passes.
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".png";
}

// The commands a first argument names; without one, the line filters.
struct NamedCommand {
    const char* name;
    Command command;
    CommandSet options;  // the options it takes
};
// Filtering has no row, as it is what happens when no command is named; the lookups below answer
// for it when they find nothing. A new command needs its row here and its own checks at the end of
// parseCommandLine.
constexpr NamedCommand kNamedCommands[] = {
    {"snapshot", Command::kSnapshot, kInSnapshot},
    {"tune", Command::kTune, kInTune},
    {"ranges", Command::kRanges, kInRanges},
    {"join", Command::kJoin, kInJoin},
};

const NamedCommand* namedCommand(Command command) {
    for (const NamedCommand& named : kNamedCommands) {
        if (named.command == command) return &named;
    }
    return nullptr;
}

// The bit to test against OptionSpec::commands. A command without a row falls back to the filter's
// options.
CommandSet commandOf(Command command) {
    const NamedCommand* named = namedCommand(command);
    return named != nullptr ? named->options : kInFilter;
}

const char* commandName(Command command) {
    const NamedCommand* named = namedCommand(command);
    return named != nullptr ? named->name : "filtering";
}

// The message for an option that `command` does not take: one that filtering
// takes "does not apply" to the others, one of snapshot, tune or join
// "belongs to" them.
std::string refusalMessage(const std::string& spelled, const OptionSpec& option, Command command) {
    // Called only once the option is known not to fit the command. "tune --frames 3" gives
    // "--frames does not apply to tune: it shows one frame at a time"; for join the row's reason
    // is left off.
    if ((option.commands & kInFilter) != 0) {
        return spelled + " does not apply to " + commandName(command) +
               (option.refusal != nullptr && command != Command::kJoin ? std::string(": ") + option.refusal : "");
    }
    std::string owners;
    // Collects the commands that do take the option, in table order. For --frame on a filtering
    // line: "--frame belongs to snapshot and tune; to filter only some frames use --frames LIST".
    for (const NamedCommand& named : kNamedCommands) {
        if ((option.commands & named.options) != 0) owners += (owners.empty() ? "" : " and ") + std::string(named.name);
    }
    return spelled + " belongs to " + owners + (option.refusal != nullptr ? std::string("; ") + option.refusal : "");
}

// Edits (insertions, deletions, substitutions and swaps of two neighbours)
// that turn `a` into `b`.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the number of edits that turn the first i letters of `a` into the first j of `b`.
    // The first column is pure deletion and the first row pure insertion; the answer ends up in
    // the last corner.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t substitution = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, substitution});
            // Two neighbours that changed places cost one edit instead of two substitutions, so
            // "--strenght" is 1 away from "--strength". The tests on i and j come first because
            // the others look two letters back.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The long options `argument` was most likely meant to be: the one a slip or
// two away ("--strenght"), every one it begins ("--thresh"; "--encoder",
// which begins two, is no guess at either), or, for a long name given with
// one dash ("-strength", which reads as -s), that name. None when none is
// close; a beginning of fewer than three letters says too little.
std::vector<const OptionSpec*> likelyMeant(std::string argument) {
    // Only the name is compared: "--strenght=50" is cut to "--strenght". Without an "=", find
    // gives npos and the whole argument stays.
    argument = argument.substr(0, argument.find('='));
    if (argument.size() > 2 && argument[0] == '-' && argument[1] != '-') argument = "-" + argument;
    // Two dashes and one letter, or a short option such as "-x", give no guess.
    if (argument.size() <= 3 || argument.compare(0, 2, "--") != 0) return {};
    std::vector<const OptionSpec*> begun;
    // A typing slip: about one edit in five letters, at most two.
    const std::size_t allowed = std::min<std::size_t>(2, std::max<std::size_t>(1, (argument.size() - 2) / 5));
    const OptionSpec* nearest = nullptr;
    // Starts one above what is allowed, so that the plain "less than" below accepts just the names
    // within the limit; of equally near ones the first row stays. "--strenght" has 8 letters, 8 /
    // 5 is 1, so one edit is allowed; 10 letters allow two.
    std::size_t nearestDistance = allowed + 1;
    for (const OptionSpec& option : optionTable()) {
        const std::string_view name = option.name;
        if (name.substr(0, argument.size()) == argument) begun.push_back(&option);
        const std::size_t distance = editDistance(argument, name);
        if (distance < nearestDistance) {
            nearest = &option;
            nearestDistance = distance;
        }
    }
    // The two dashes and three letters.
    const bool longEnough = argument.size() >= 5;
    // Several names begun come before the nearest one: "--stream" is one edit from --streams but
    // also begins --streams-from, so both are named. A single name begun comes last, for cases
    // such as "--thresh", three letters short of --threshold and too far for a slip.
    if (longEnough && begun.size() > 1) return begun;
    if (nearest != nullptr) return {nearest};
    if (longEnough && begun.size() == 1) return begun;
    return {};
}

// Takes both forms because they can differ: "-strength" was read as the short option "-s", which
// the message names, while the guess needs the whole argument.
std::string unknownOptionMessage(const std::string& spelled, const std::string& argument) {
    const std::vector<const OptionSpec*> meant = likelyMeant(argument);
    if (meant.size() > 1) {
        std::string names;
        for (std::size_t i = 0; i < meant.size(); ++i) {
            // Commas between the names and "and" before the last; with two names there is just the
            // "and", and "both" goes in front.
            names += (i == 0 ? "" : i + 1 == meant.size() ? " and " : ", ") + std::string(meant[i]->name);
        }
        return "ambiguous option '" + spelled + "': it begins " + (meant.size() == 2 ? "both " : "") + names +
               "; give the whole name";
    }
    return "unknown option '" + spelled + "'" + (meant.empty() ? "" : std::string("; did you mean ") + meant[0]->name + "?");
}

// `ranges FILM N`: the film, a file (its frames are counted from its
// packets, which a pipe cannot give again), and the parts.
void takeRangesOperands(CommandLine& line, const std::vector<std::string>& operands) {
    // The count is settled first, as operands[0] and operands[1] are read below without a further
    // check.
    if (operands.size() < 2) {
        throw UsageError(std::string("ranges needs ") + (operands.empty() ? "a film and " : "") +
                         "N, the number of parts to split it into: zidizaz ranges FILM N");
    }
    if (operands.size() > 2) {
        throw UsageError("ranges takes a film and a number of parts; '" + operands[2] + "' is one too many");
    }
    if (operands[0] == "-") {
        throw UsageError("ranges needs a file (it counts the film's frames from its packets, which standard input "
                         "cannot give twice); name the film, e.g. zidizaz ranges film.mkv 4");
    }
    line.input = operands[0];
    const std::string& parts = operands[1];
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(parts.data(), parts.data() + parts.size(), count);
    if (parts.empty() || error != std::errc() || end != parts.data() + parts.size()) {
        throw UsageError("ranges N: '" + parts + "' is not a whole number of parts");
    }
    // "0" and "-2" are whole numbers and get this far, so they are told the lower limit and not
    // that they are no number.
    if (count < 1) throw UsageError("ranges N: " + parts + " parts; give 1 or more");
    line.rangeCount = count;
}

// join: the parts are the operands, named files all; the film and the
// output are named too, the output's container by its extension.
void checkJoinLine(OptionParse& parse, const std::vector<std::string>& operands) {
    CommandLine& line = parse.line;
    if (operands.empty()) {
        throw UsageError("join needs the parts to join, in order, e.g. zidizaz join part*.mkv --streams-from film.mkv "
                         "-o clean.mkv");
    }
    // One dash among the parts is enough to refuse the line, wherever it stands.
    for (const std::string& part : operands) {
        if (part == "-") {
            throw UsageError("join reads its parts from files, each twice (once to check that they fit together); "
                             "'-' (standard input) cannot be a part");
        }
    }
    if (line.streamsFrom.empty()) {
        throw UsageError("join needs --streams-from FILM, the film the parts were filtered from (its sound and other "
                         "streams are taken from it)");
    }
    // Asks whether -o was given, not what it holds, so that a missing -o and "-o -" each get their
    // own message.
    if (!parse.sawOutput) throw UsageError("join needs -o FILE, the film to write");
    if (line.output == "-") {
        throw UsageError("-o -: join writes a file, in the container its extension names (.mkv, .mp4, .ts ...), "
                         "not standard output");
    }
    // No format is passed because join does not take --format; the extension alone decides.
    line.container = chooseOutputContainer(line.output, std::nullopt);
    if (line.container.isY4m()) {
        throw UsageError("-o " + line.output + ": join writes the parts' video as it is, with the film's sound, into "
                         "a container such as .mkv, .mp4 or .ts; YUV4MPEG2 holds only uncompressed frames");
    }
    // Copied last, after the checks, and in the order typed, which is the order in which the parts
    // are to be joined.
    line.parts = operands;
}

}  // namespace

// Works in three steps: the first argument may name a command; the loop then sorts the rest into
// operands and options, each option changing `line` through its table row; last come the checks
// that need the whole line, such as options that must be there or do not go together. A fault
// throws UsageError, so a returned line has passed them. `isaVariable` is the environment
// variable's value and may be null or empty, both meaning unset.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, const char* isaVariable) {
    OptionParse parse;
    CommandLine& line = parse.line;
    // ZIDIZAZ_ISA counts only where --isa does not say otherwise.
    auto applyIsaVariable = [&] {
        // Run after the options, since --isa may stand anywhere on the line. When --isa was given
        // the variable is not even parsed, so a bad value in it does no harm then.
        if (!parse.sawIsa && isaVariable != nullptr && *isaVariable != '\0') {
            line.isa = parseIsa(std::string(kIsaVariable) + "=" + isaVariable, isaVariable);
        }
    };
    std::size_t first = 0;
    for (const NamedCommand& named : kNamedCommands) {
        // Only the very first argument can name a command. A film that is itself called "tune" can
        // be given as "./tune" or after "--".
        if (!arguments.empty() && arguments[0] == named.name) {
            line.command = named.command;
            first = 1;
        }
    }
    // Kept apart from line.command, which --help and --version overwrite.
    const Command command = line.command;
    // A copy without the command's name; the cursor refers to it, so it is declared first and
    // lives to the end of the function.
    const std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(first), arguments.end());
    ArgumentCursor cursor(rest);
    std::vector<std::string> operands;
    bool optionsEnded = false;

    while (!cursor.done()) {
        const std::string argument = cursor.next();
        // A lone "-" is an operand, standing for standard input. The test for an empty argument
        // has to come before argument[0] is looked at; such an argument counts as an operand too.
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string spelled = argument;
        std::optional<std::string> inlineValue;
        if (argument.rfind("--", 0) == 0) {
            // The first "=" ends the name and later ones belong to the value:
            // "--encoder-options=tune=film" gives "tune=film".
            const std::size_t equals = argument.find('=');
            if (equals != std::string::npos) {
                spelled = argument.substr(0, equals);
                inlineValue = argument.substr(equals + 1);
            }
        } else if (argument.size() > 2) {
            // -oFILE
            spelled = argument.substr(0, 2);
            // Everything after the letter is the value, so switches cannot be run together: "-qh"
            // is -q with the value "h", which is refused below as a value -q does not take.
            inlineValue = argument.substr(2);
        }

        const OptionSpec* option = findOption(spelled);
        if (option == nullptr) throw UsageError(unknownOptionMessage(spelled, argument));
        // Comes before the value is fetched, so an option the command does not take is reported as
        // that and not as one lacking its value.
        if ((option->commands & commandOf(command)) == 0) throw UsageError(refusalMessage(spelled, *option, command));
        const std::string value = option->takesValue() ? cursor.valueFor(spelled, inlineValue) : std::string();
        option->apply(parse, spelled, value);
        if (parse.finished) {
            // --version names the level a run would use, so the variable counts here. --help
            // leaves it alone and still works when the variable holds a bad name.
            if (line.command == Command::kVersion) applyIsaVariable();
            return line;
        }
        // A switch leaves its joined value untouched, as in "--quiet=1", and this is where it is
        // noticed. valueFor has cleared it for the options that take one.
        if (inlineValue) throw UsageError(spelled + " takes no value");
    }

    // ranges and join return before the variable is applied: neither takes --isa, so a bad level
    // in the environment does not stop them.
    if (command == Command::kRanges) {
        takeRangesOperands(line, operands);
        return line;
    }
    if (command == Command::kJoin) {
        checkJoinLine(parse, operands);
        return line;
    }
    // Catches "in.mkv out.mkv", where the second name was meant as the output.
    if (operands.size() > 1) {
        throw UsageError("more than one input given ('" + operands[0] + "', '" + operands[1] +
                         "'); name the output with -o");
    }
    // Without an operand, line.input keeps the default it was made with.
    if (!operands.empty()) line.input = operands[0];
    applyIsaVariable();
    if (command == Command::kSnapshot) {
        if (!parse.sawFrame) throw UsageError("snapshot needs --frame N, the frame to show (counted from 0)");
        if (!parse.sawOutput) throw UsageError("snapshot needs -o FILE.png, the picture to write (- for standard output)");
        // "-" is let through because it has no extension to check.
        if (line.output != "-" && !hasPngExtension(line.output)) {
            throw UsageError("-o " + line.output + ": a snapshot is a PNG picture; name it FILE.png (or - for standard output)");
        }
    }
    if (command == Command::kTune && line.input == "-") {
        throw UsageError("tune needs a file (it reads the frames in any order, which standard input cannot); "
                         "name the film, e.g. zidizaz tune film.mkv");
    }
    // Raw frames have no container, so this branch checks the options and leaves line.container
    // alone.
    if (command == Command::kFilter && line.rawYc) {
        if (line.streams.given()) {
            throw UsageError(std::string(firstStreamOption(line.streams)) +
                             " does not apply to --raw-yc, which reads and writes raw YcPixel frames");
        }
        if (line.format || parse.sawEncoderChoice || line.videoStream) {
            // One option is named even when several are at fault: --format first, then
            // --video-stream, then the encoder's.
            throw UsageError(std::string(line.format ? "--format" : line.videoStream ? "--video-stream" : "an encoder option") +
                             " does not apply to --raw-yc, which reads and writes raw YcPixel frames");
        }
    } else if (command == Command::kFilter) {
        // Known before anything is read, so that a name zidizaz cannot write
        // costs nothing.
        line.container = chooseOutputContainer(line.output, line.format);
        // Possible only now that the container is known: it depends on both -o and --format, which
        // may come in either order.
        if (line.container.isY4m() && parse.sawEncoderChoice) {
            throw UsageError(std::string(firstEncoderOption(line.encoder)) +
                             " applies to an encoded output; YUV4MPEG2 carries the frames uncompressed (name the "
                             "output .mkv, .mp4 ... or give --format)");
        }
        if (line.container.isY4m() && line.streams.given()) {
            throw UsageError(std::string(firstStreamOption(line.streams)) +
                             " applies to a container that holds more than the video; YUV4MPEG2 carries the frames "
                             "alone (name the output .mkv, .mp4 ... or give --format)");
        }
    }
    return line;
}

// 0 counts the cores as the library does for its threads = 0 (up to the
// most threads a context may be given by number).
int CommandLine::threadCount() const {
    if (threads > 0) return threads;
    // hardware_concurrency may return 0 when it cannot tell, and the clamp makes that 1 thread.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned{ZIDIZAZ_MAX_THREADS}));
}

std::string versionText(zidizaz_isa isa) {
    // A 16 x 16 filter with one thread is made just to ask it which level it runs at; no frame
    // goes through it. For "best" bestIsa answers directly and no filter is built.
    FilterOptions options;
    options.max_width = 16;
    options.max_height = 16;
    options.threads = 1;
    options.isa = isa;
    const zidizaz_isa running = isa == ZIDIZAZ_ISA_BEST ? bestIsa() : Filter(options).isa();
    std::string text = std::string("zidizaz ") + ZIDIZAZ_VERSION + " (library " + zidizaz_version_string() + ")\n";
    text += std::string("instruction set: ") + isaName(running);
    // Three endings: no particular level was chosen, the chosen level runs, or the filter runs at
    // another level than the one asked for because the machine lacks it. In the last case the line
    // names the level in use first and the one asked for in brackets.
    if (isa == ZIDIZAZ_ISA_BEST) {
        text += " (the fastest this machine has; --isa or ZIDIZAZ_ISA chooses another)";
    } else if (running == isa) {
        text += std::string(" (chosen; the fastest this machine has: ") + isaName(bestIsa()) + ")";
    } else {
        text += std::string(" (") + isaName(isa) + " was asked for, which this machine lacks)";
    }
    return text + "\n";
}

}  // namespace zidizaz::cli
