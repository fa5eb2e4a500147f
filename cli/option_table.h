#pragma once
// SPDX-License-Identifier: BSD-2-Clause
// Every option of the command in one table: its names, whether it takes a
// value, the commands that accept it, its line in --help and what it does to
// the command line. The parser and --help both read this table, so that an
// option cannot be known to one and missing from the other; a new option is
// one more row.

#include <string>
#include <vector>

#include "cli/options.h"

namespace zidizaz::cli {

// The commands an option applies to, as bits.
enum CommandSet : unsigned {
    kInFilter = 1u << 0,
    kInSnapshot = 1u << 1,
    kInTune = 1u << 2,
    kInEvery = kInFilter | kInSnapshot | kInTune,
    kInRanges = 1u << 3,  // of the options, only those that tell which film and which of its videos
    kInJoin = 1u << 4,
};

// Where --help lists an option.
enum class HelpGroup { kSettings, kStream, kFiles, kSnapshot, kTune, kJoin };

// The command line as the options build it, with what the checks after the
// last argument need to know.
struct OptionParse {
    CommandLine line;
    bool sawIsa = false;
    bool sawFrame = false;
    bool sawOutput = false;
    bool sawEncoderChoice = false;  // --codec, --crf, --encoder-preset, --pixel-format or --encoder-options
    bool finished = false;  // --help, --version: the arguments after it are not read
};

struct OptionSpec {
    const char* name;      // the long name, "--strength"
    char shortName;        // 'o' for -o; 0 for none
    const char* value;     // what --help calls its value ("N", "LIST"); nullptr for an option that takes none
    unsigned commands;     // the CommandSet that accepts it
    HelpGroup group;
    std::string help;      // its text in --help, after the names
    const char* refusal;   // what a command that refuses it adds to the message; nullptr for nothing
    // Applies the option to `parse`; `spelled` is the option as given (for
    // messages), `value` its value ("" for an option that takes none).
    // Throws UsageError for a bad value.
    void (*apply)(OptionParse& parse, const std::string& spelled, const std::string& value);

    bool takesValue() const { return value != nullptr; }
};

// Every option, in the order --help lists them.
const std::vector<OptionSpec>& optionTable();

// The option named `spelled` ("--strength", "-o"); nullptr when there is none.
const OptionSpec* findOption(const std::string& spelled);

// A level by its name; `where` names the option or variable for the message.
// Throws UsageError.
zidizaz_isa parseIsa(const std::string& where, const std::string& text);

// The names --help shows for an option: "-o, --output F", "--strength N".
std::string optionNames(const OptionSpec& option);

}  // namespace zidizaz::cli
