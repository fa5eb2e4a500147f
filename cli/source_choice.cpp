// SPDX-License-Identifier: BSD-2-Clause
#include "cli/source_choice.h"

#include <cstring>

#include "cli/base/cli_error.h"

#include "cli/run/media_functions.h"

namespace zidizaz::cli {

// Decides which reader takes an input and which writer takes the output by walking two ordered
// tables and stopping at the first row whose probe accepts. The signature test here feeds the
// input table, and the input kind found there feeds the output table. Video files have no stream
// opener in their row and go through openMediaClip instead. Input shorter than the signature never
// matches it.
bool startsLikeY4m(const std::vector<std::uint8_t>& start) {
    return start.size() >= kY4mSignatureBytes && std::memcmp(start.data(), kY4mSignature, kY4mSignatureBytes) == 0;
}

const std::vector<SourceFormat>& sourceFormats() {
    // Row order matters: the last probe accepts anything, so it must stay last. The raw opener
    // dereferences its size, so call it only with --raw-yc given.
    static const std::vector<SourceFormat> kFormats{
        {InputKind::kRawYc, "raw YcPixel frames", [](const InputStart& start) { return start.rawYc; },
         [](InputStream& input, const std::optional<RawYcSize>& rawYc) { return openRawYcSource(input, *rawYc); }},
        {InputKind::kYuv4mpeg, "YUV4MPEG2",
         [](const InputStart& start) { return start.bytes.empty() || startsLikeY4m(start.bytes) || !mediaSupported(); },
         [](InputStream& input, const std::optional<RawYcSize>&) { return openY4mSource(input); }},
        {InputKind::kVideoFile, "video file", [](const InputStart&) { return true; }, nullptr},
    };
    return kFormats;
}

const SourceFormat& chooseSource(const InputStart& start) {
    for (const SourceFormat& format : sourceFormats())
        if (format.probe(start)) return format;
    return sourceFormats().back();
}

// InputStart keeps a reference to `start`, which is fine here because only the kind, a plain
// value, outlives the call.
InputKind inputKind(const std::vector<std::uint8_t>& start, bool rawYc) { return chooseSource({start, rawYc}).kind; }

void refuseVideoStreamFor(InputKind kind, const std::optional<int>& videoStream) {
    if (videoStream && kind != InputKind::kVideoFile) {
        throw UsageError("--video-stream applies to video files, not to YUV4MPEG2 or raw streams");
    }
}

const std::vector<SinkFormat>& sinkFormats() {
    // A YUV4MPEG2 input bound for another container falls through to the video row when FFmpeg's
    // libraries are there. So does a video file input, even if the output is named as YUV4MPEG2.
    static const std::vector<SinkFormat> kFormats{
        // Raw YcPixel frames come back as they went in, whatever -o is called.
        {OutputKind::kRawYc, "raw YcPixel frames",
         [](const OutputChoice& choice) { return choice.input == InputKind::kRawYc; }},
        {OutputKind::kYuv4mpeg, "YUV4MPEG2",
         [](const OutputChoice& choice) {
             return choice.input == InputKind::kYuv4mpeg &&
                    (choice.container.isY4m() || choice.emptyInput || !mediaSupported());
         }},
        {OutputKind::kVideoFile, "video file", [](const OutputChoice&) { return true; }},
    };
    return kFormats;
}

const SinkFormat& chooseSink(const OutputChoice& choice) {
    for (const SinkFormat& format : sinkFormats())
        if (format.probe(choice)) return format;
    return sinkFormats().back();
}

std::unique_ptr<tune::ClipSource> openMediaClip(InputFile& file, const std::string& path,
                                                std::optional<int> videoStream, bool randomAccess,
                                                std::vector<std::uint8_t> alreadyRead) {
    // Checked before mediaFunctions() is used, so a build without the libraries ends in a message.
    if (!mediaSupported()) {
        throw CliError(file.name() + ": this zidizaz was built without FFmpeg's libraries and reads YUV4MPEG2 only");
    }
    return mediaFunctions().openClip(file, path, videoStream, randomAccess, std::move(alreadyRead));
}

}  // namespace zidizaz::cli
