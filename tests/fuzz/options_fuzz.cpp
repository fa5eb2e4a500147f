// SPDX-License-Identifier: BSD-2-Clause
// The command line and its value parsers on any arguments: the input is split
// at NUL bytes into arguments. Anything may be refused (UsageError, with
// its message); nothing may crash, and a frame list that parses must answer
// for any frame.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "cli/base/cli_error.h"
#include "cli/run/frame_list.h"
#include "cli/options.h"
#include "cli/y4m/raw_yc_io.h"

using namespace zidizaz::cli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        arguments.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    try {
        const CommandLine commandLine = parseCommandLine(arguments, arguments.size() > 2 ? arguments[1].c_str() : nullptr);
        (void)commandLine.threadCount();
    } catch (const CliError&) {
    }
    try {
        const FrameList frames = FrameList::parse(arguments.front());
        for (const std::int64_t frame : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1} << 40,
                                         std::numeric_limits<std::int64_t>::max()}) {
            (void)frames.contains(frame);
        }
    } catch (const CliError&) {
    }
    try {
        (void)parseRawYcSize(arguments.back());
    } catch (const CliError&) {
    }
    return 0;
}
