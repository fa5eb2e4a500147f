// SPDX-License-Identifier: BSD-2-Clause
#include "cli/input/clip_opening.h"

#include <cstring>

#include "cli/cli_error.h"

#include "cli/media_functions.h"

namespace zidizaz::cli {

// Tells a YUV4MPEG2 stream by its opening bytes and passes other video on to the media functions,
// when the build has them. A start shorter than the 9-byte signature is no match, so memcmp stays
// within the vector.
bool startsLikeY4m(const std::vector<std::uint8_t>& start) {
    return start.size() >= kY4mSignatureBytes && std::memcmp(start.data(), kY4mSignature, kY4mSignatureBytes) == 0;
}

std::unique_ptr<tune::ClipSource> openMediaClip(InputFile& file, const std::string& path,
                                                std::optional<int> videoStream, bool randomAccess,
                                                std::vector<std::uint8_t> alreadyRead) {
    // Asked before mediaFunctions() is used, so a build without FFmpeg ends in a message naming
    // the input.
    if (!mediaSupported()) {
        throw CliError(file.name() + ": this zidizaz was built without FFmpeg's libraries and reads YUV4MPEG2 only");
    }
    return mediaFunctions().openClip(file, path, videoStream, randomAccess, std::move(alreadyRead));
}

}  // namespace zidizaz::cli
