// SPDX-License-Identifier: BSD-2-Clause
#include "cli/source_choice.h"

#include <cstring>

#include "cli/base/cli_error.h"

#include "cli/run/media_functions.h"

namespace zidizaz::cli {

bool startsLikeY4m(const std::vector<std::uint8_t>& start) {
    return start.size() >= kY4mSignatureBytes && std::memcmp(start.data(), kY4mSignature, kY4mSignatureBytes) == 0;
}

InputKind inputKind(const std::vector<std::uint8_t>& start, bool rawYc) {
    if (rawYc) return InputKind::kRawYc;
    if (start.empty() || startsLikeY4m(start) || !mediaSupported()) return InputKind::kYuv4mpeg;
    return InputKind::kVideoFile;
}

void refuseVideoStreamFor(InputKind kind, const std::optional<int>& videoStream) {
    if (videoStream && kind != InputKind::kVideoFile) {
        throw UsageError("--video-stream applies to video files, not to YUV4MPEG2 or raw streams");
    }
}

std::unique_ptr<tune::ClipSource> openMediaClip(InputFile& file, const std::string& path,
                                                std::optional<int> videoStream, bool randomAccess,
                                                std::vector<std::uint8_t> alreadyRead) {
    if (!mediaSupported()) {
        throw CliError(file.name() + ": this zidizaz was built without FFmpeg's libraries and reads YUV4MPEG2 only");
    }
    return mediaFunctions().openClip(file, path, videoStream, randomAccess, std::move(alreadyRead));
}

}  // namespace zidizaz::cli
