// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What the command does through FFmpeg's libraries, reached through one
// table. The executable loads that side only when a run needs it
// (cli/media_module_loader.h): linked in, FFmpeg's libraries and the 130-odd
// libraries they bring take about 45 ms to load and relocate at every start,
// which is longer than the whole run of a short YUV4MPEG2 pipe, --help or a
// completion request; YUV4MPEG2 in and out needs none of them. Programs that
// link the FFmpeg side (the tests) provide the table directly
// (cli/media/media_table.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/io/input_file.h"
#include "cli/run/output_container.h"
#include "tune/clip_source.h"

namespace zidizaz::cli {

struct MediaRunOptions;
struct PartJoinOptions;

// A film's frames as its packets list them, without decoding it all (cli/media/film_index.h).
struct FilmOutline {
    std::int64_t frames = 0;
    std::vector<std::int64_t> keyframes;  // frame numbers, rising, 0 first
};

struct MediaFunctions {
    // `zidizaz film.mkv -o clean.mkv` (cli/media/media_run.h).
    int (*runFilter)(const MediaRunOptions& options, InputFile& input, std::vector<std::uint8_t> alreadyRead);
    // A film as a clip for the tuner and the snapshot (cli/media/media_clip.h).
    std::unique_ptr<tune::ClipSource> (*openClip)(InputFile& file, const std::string& path,
                                                  std::optional<int> videoStream, bool randomAccess,
                                                  std::vector<std::uint8_t> alreadyRead);
    // The container libavformat calls `name`, if it holds video.
    std::optional<OutputContainer> (*videoContainerNamed)(const std::string& name);
    // Sorted names, one a line: the video encoders, the containers that hold
    // video, the pixel formats the filtered frames can be converted to, the
    // audio encoders (with "copy").
    std::string (*videoEncoderNames)();
    std::string (*videoContainerNames)();
    std::string (*pixelFormatNames)();
    std::string (*audioEncoderNames)();
    // The frames of the film in `file` (a file that can seek), for `zidizaz
    // ranges`. Throws CliError where they cannot be counted without decoding it all.
    FilmOutline (*outlineFilm)(InputFile& file, std::optional<int> videoStream, std::vector<std::uint8_t> alreadyRead);
    // `zidizaz join PART... --streams-from FILM -o OUT` (cli/media/part_join.h).
    int (*joinParts)(const PartJoinOptions& options);
};

// Where the table comes from: a function that returns it, or throws
// CliError saying why it cannot. Set once, before the command runs.
using MediaFunctionsSource = const MediaFunctions& (*)();
void provideMediaFunctions(MediaFunctionsSource source);

// Whether this program has the FFmpeg side at all (built with it and
// provided); nothing is loaded to tell.
bool mediaSupported();

// The table, loaded the first time it is asked for. Throws CliError when
// the program has none, or when it cannot be loaded.
const MediaFunctions& mediaFunctions();

}  // namespace zidizaz::cli
