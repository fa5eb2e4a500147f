// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/media_table.h"

#include <cstring>
#include <set>

#include "cli/base/cli_error.h"
#include "cli/media/film_cursor.h"
#include "cli/media/media_clip.h"
#include "cli/media/libav.h"
#include "cli/media/media_run.h"
#include "cli/media/part_join.h"

#ifndef ZIDIZAZ_VERSION
#error "the module must know the version of the command it belongs to"
#endif

namespace zidizaz::cli {
namespace {

// `alreadyRead` is moved on into the clip, so these bytes have one owner and are not copied again
// here.
std::unique_ptr<tune::ClipSource> openClip(InputFile& file, const std::string& path, std::optional<int> videoStream,
                                           bool randomAccess, std::vector<std::uint8_t> alreadyRead) {
    return std::make_unique<MediaClip>(file, path, videoStream, randomAccess, std::move(alreadyRead));
}

// Counts frames from the index the cursor lists, without decoding the film. The two refusals come
// in this order because a source read once, forward, cannot be gone over for its index, while one
// that can seek may still lack the timestamps.
FilmOutline outlineFilm(InputFile& file, std::optional<int> videoStream, std::vector<std::uint8_t> alreadyRead) {
    MediaReaderOptions options;
    options.videoStream = videoStream;
    options.otherStreams = false;
    FilmCursor cursor(file, std::move(alreadyRead), options);
    if (!cursor.seekable()) {
        throw CliError(file.name() + " is read once, forward: its frames cannot be counted without decoding it all; "
                       "name the film's file");
    }
    if (!cursor.listFrames()) {
        throw CliError(file.name() + " gives its frames no timestamps to count them by: they cannot be counted "
                       "without decoding it all (remux it into Matroska first, e.g. ffmpeg -i FILM -c copy film.mkv)");
    }
    // The index is read only once listFrames() has succeeded.
    return FilmOutline{cursor.index().frames(), cursor.index().keyframes()};
}

// Looks `name` up as a muxer's name only, with no file name or MIME type to guess from. Gives
// nullopt both for a name libavformat does not know and for a muxer with no default video codec,
// such as wav.
std::optional<OutputContainer> videoContainerNamed(const std::string& name) {
    const AVOutputFormat* format = av_guess_format(name.c_str(), nullptr, nullptr);
    if (format == nullptr || format->video_codec == AV_CODEC_ID_NONE) return std::nullopt;
    // With no file extension at hand, the muxer's name fills that field too: "matroska" gives
    // {"matroska", "matroska"}, and messages built on the extension show that name.
    return OutputContainer{format->name, format->name};
}

// The set puts the names in order and drops repeats: {"copy", "aac"} becomes "aac", then "copy",
// each ended by a newline. An empty set gives an empty string.
std::string sortedLines(const std::set<std::string>& names) {
    std::string lines;
    for (const std::string& name : names) lines += name + "\n";
    return lines;
}

// The encoders of `type` here, among `names` (what else the option takes).
std::string encoderNames(AVMediaType type, std::set<std::string> names) {
    // The iteration keeps its place here and must start from null.
    void* state = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&state)) {
        // The registry lists decoders as well, often under the same name as an encoder.
        if (av_codec_is_encoder(codec) != 0 && codec->type == type) names.insert(codec->name);
    }
    return sortedLines(names);
}

std::string videoEncoderNames() { return encoderNames(AVMEDIA_TYPE_VIDEO, {}); }

// What --audio-codec takes: an audio encoder, or copy.
std::string audioEncoderNames() { return encoderNames(AVMEDIA_TYPE_AUDIO, {"copy"}); }

std::string videoContainerNames() {
    std::set<std::string> names;
    void* state = nullptr;
    while (const AVOutputFormat* format = av_muxer_iterate(&state)) {
        // The same test as in videoContainerNamed, so that the list and the lookup agree.
        if (format->video_codec != AV_CODEC_ID_NONE) names.insert(format->name);
    }
    return sortedLines(names);
}

// What libswscale writes, as --pixel-format takes it; hardware surfaces and
// the formats it only reads left out.
std::string pixelFormatNames() {
    std::set<std::string> names;
    for (const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_next(nullptr); descriptor != nullptr;
         descriptor = av_pix_fmt_desc_next(descriptor)) {
        const AVPixelFormat format = av_pix_fmt_desc_get_id(descriptor);
        if ((descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) == 0 && sws_isSupportedOutput(format) > 0) {
            names.insert(descriptor->name);
        }
    }
    return sortedLines(names);
}

}  // namespace

const MediaFunctions& linkedMediaFunctions() {
    // Filled by position: the four functions that list names share one signature, so two of them
    // swapped would still compile. Being static, the table outlives the call, and pointers to it
    // stay good.
    static const MediaFunctions kTable{runMediaFilter, openClip, videoContainerNamed, videoEncoderNames,
                                       videoContainerNames, pixelFormatNames, audioEncoderNames, outlineFilm,
                                       joinParts};
    return kTable;
}

}  // namespace zidizaz::cli

// The versions must match to the letter; null is tested first because strcmp cannot take it.
const zidizaz::cli::MediaFunctions* zidizaz_media_functions(const char* version) {
    // The table's layout and the types it passes are those of one build.
    if (version == nullptr || std::strcmp(version, ZIDIZAZ_VERSION) != 0) return nullptr;
    return &zidizaz::cli::linkedMediaFunctions();
}
