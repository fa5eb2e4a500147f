// SPDX-License-Identifier: BSD-2-Clause
#include "cli/ranges_command.h"

#include <algorithm>
#include <string>

#include "cli/base/cli_error.h"
#include "cli/io/byte_stream.h"
#include "cli/io/input_file.h"
#include "cli/process/diagnostics.h"
#include "cli/run/media_functions.h"
#include "cli/source_choice.h"

namespace zidizaz::cli {

// Splits a video file into consecutive frame ranges and prints one a line. The command turns away
// other input, takes the frame count and keyframes from the film's outline and passes them to the
// splitter, which moves each even cut to the nearest keyframe that fits. The ranges cover every
// frame once, without gaps; the keyframes must be in ascending order.
std::vector<FrameRange> splitIntoRanges(std::int64_t frames, const std::vector<std::int64_t>& keyframes,
                                        std::int64_t parts) {
    std::vector<FrameRange> ranges;
    std::int64_t start = 0;
    for (std::int64_t part = 1; part <= parts; ++part) {
        std::int64_t end = frames;  // the next part's first frame
        if (part < parts) {
            // part x frames / parts, rounded, without overflow for any count.
            const auto product = static_cast<unsigned __int128>(part) * static_cast<unsigned __int128>(frames);
            const auto even = static_cast<std::int64_t>((product + static_cast<unsigned __int128>(parts / 2)) /
                                                        static_cast<unsigned __int128>(parts));
            // Room for this part and for each of those after it.
            const std::int64_t least = start + 1;
            const std::int64_t most = frames - (parts - part);
            // Needs least <= most, which holds as long as there are at least as many frames as
            // parts.
            end = std::clamp(even, least, most);
            const auto after = std::lower_bound(keyframes.begin(), keyframes.end(), even);
            std::int64_t nearest = -1;
            if (after != keyframes.end()) nearest = *after;
            // On a tie the earlier keyframe wins. With 100 frames, 3 parts and keyframes 0, 30, 40
            // and 70, the even cuts 33 and 67 move to 30 and 70, giving frames 0-29, 30-69 and
            // 70-99.
            if (after != keyframes.begin() && (nearest < 0 || even - *(after - 1) <= nearest - even)) {
                nearest = *(after - 1);
            }
            // Otherwise the even cut stays: with 100 frames, 2 parts and a keyframe only at 0, the
            // cut is 50, since 0 would leave the first part empty.
            if (nearest >= least && nearest <= most) end = nearest;
        }
        ranges.push_back(FrameRange{start, end - 1});
        start = end;
    }
    return ranges;
}

int runRangesCommand(const CommandLine& commandLine) {
    InputFile file(commandLine.input);
    InputStream input(file.fd(), file.name());
    const InputKind kind = inputKind(input.peek(kY4mSignatureBytes), false);
    refuseVideoStreamFor(kind, commandLine.videoStream);
    if (kind != InputKind::kVideoFile) {
        throw CliError(file.name() + (mediaSupported() ? " is a YUV4MPEG2 stream" : " is read as YUV4MPEG2") +
                       ": ranges splits video files, whose frames it counts from their packets" +
                       (mediaSupported() ? "" : ", and this zidizaz was built without FFmpeg's libraries"));
    }
    const FilmOutline outline = mediaFunctions().outlineFilm(file, commandLine.videoStream, input.takeBuffered());
    // Keeps the splitter's bounds in order: 3 frames in 5 parts would give the first cut a least
    // of 1 and a most of -1.
    if (commandLine.rangeCount > outline.frames) {
        throw CliError(file.name() + " has " + std::to_string(outline.frames) + " frames: it cannot be split into " +
                       std::to_string(commandLine.rangeCount) + " ranges (at most " + std::to_string(outline.frames) +
                       ", a frame each)");
    }
    std::string lines;
    for (const FrameRange& range : splitIntoRanges(outline.frames, outline.keyframes, commandLine.rangeCount)) {
        lines += range.text() + "\n";
    }
    writeToStdout(lines);
    return 0;
}

}  // namespace zidizaz::cli
