// SPDX-License-Identifier: BSD-2-Clause
// The filter and snapshot commands end to end on any bytes, as the command
// runs them: the input opened by name, the output written to /dev/null (the
// snapshot's PNG to standard output, which goes there too). The last byte of
// the input picks the options, so that threads, --frames, --raw-yc,
// --threshold 0 and the snapshot are all reached. Faults in the stream must
// end as the command's own errors, never as a crash, a hang or a leak.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/io/byte_stream.h"
#include "cli/base/cli_error.h"
#include "cli/filter_command.h"
#include "cli/options.h"
#include "cli/snapshot_command.h"
#include "cli/y4m/y4m_header.h"
#include "tests/fuzz/fuzz_input.h"
#include "zidizaz/zidizaz.hpp"

using namespace zidizaz::cli;

namespace {

// Whether the stream's frames are small enough to fuzz with: a header that
// asks for more is refused before the run, as nothing new happens beyond.
bool smallFrames(const std::uint8_t* data, std::size_t size, bool rawYc, std::size_t maxPixels) {
    if (rawYc) return true;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t end = bytes.find('\n');
    // Other bytes are no YUV4MPEG2 stream: the command hands them to
    // FFmpeg's libraries, whose reading media_reader_fuzz feeds on its own.
    if (bytes.compare(0, 9, kStreamMagic) != 0) return false;
    if (end == std::string::npos) return true;  // refused at once
    try {
        const StreamHeader header = parseStreamHeader(bytes.substr(0, end), 0);
        return header.format.frameBytes() <= zidizaz::fuzz::kMaxFrameBytes &&
               static_cast<std::size_t>(header.format.width) * header.format.height <= maxPixels;
    } catch (const CliError&) {
        return true;  // refused by the command too
    }
}

void quietStandardOutput() {
    static const bool done = [] {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, 1) < 0) std::abort();
        ::close(null);
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quietStandardOutput();
    if (size == 0) return 0;
    const std::uint8_t choice = data[size - 1];
    const bool snapshot = (choice & 0x01) != 0;
    const bool rawYc = (choice & 0x02) != 0;
    if (!smallFrames(data, size - 1, rawYc, snapshot ? 256 * 256 : zidizaz::fuzz::kMaxFrameBytes)) return 0;

    zidizaz::fuzz::MemoryFile file(data, size - 1);
    std::vector<std::string> arguments;
    if (snapshot) arguments = {"snapshot", "--frame", std::to_string((choice >> 2) & 0x03), "-o", "-"};
    arguments.insert(arguments.end(), {file.path(), "-q", "--threads", std::to_string(1 + ((choice >> 4) & 0x03))});
    if (!snapshot) arguments.insert(arguments.end(), {"-o", "/dev/null"});
    if (rawYc) arguments.insert(arguments.end(), {"--raw-yc", "3x2"});
    if ((choice & 0x40) != 0) arguments.insert(arguments.end(), {"--threshold", "0"});
    if ((choice & 0x80) != 0 && !snapshot) arguments.insert(arguments.end(), {"--frames", "1,3-"});
    if ((choice & 0x80) != 0 && snapshot) arguments.insert(arguments.end(), {"--crop", "1,1,2,2", "--zoom", "3"});

    try {
        const CommandLine commandLine = parseCommandLine(arguments);
        if (snapshot) {
            runSnapshotCommand(commandLine);
        } else {
            runFilterCommand(commandLine);
        }
    } catch (const CliError&) {
        // The command's own report of a damaged stream.
    } catch (const zidizaz::Error&) {
        // Refused by the library, with its reason.
    }
    return 0;
}
