// SPDX-License-Identifier: BSD-2-Clause
#include "cli/input/clip_opening.h"

#include <cstring>

#include "cli/cli_error.h"

#ifdef ZIDIZAZ_HAVE_LIBAV
#include "cli/input/media_clip.h"
#endif

namespace zidizaz::cli {

bool startsLikeY4m(const std::vector<std::uint8_t>& start) {
    return start.size() >= kY4mSignatureBytes && std::memcmp(start.data(), kY4mSignature, kY4mSignatureBytes) == 0;
}

#ifdef ZIDIZAZ_HAVE_LIBAV

bool readsMediaFiles() { return true; }

std::unique_ptr<tune::ClipSource> openMediaClip(InputFile& file, const std::string& path,
                                                std::optional<int> videoStream, bool randomAccess,
                                                std::vector<std::uint8_t> alreadyRead) {
    return std::make_unique<MediaClip>(file, path, videoStream, randomAccess, std::move(alreadyRead));
}

#else

bool readsMediaFiles() { return false; }

std::unique_ptr<tune::ClipSource> openMediaClip(InputFile& file, const std::string&, std::optional<int>, bool,
                                                std::vector<std::uint8_t>) {
    throw CliError(file.name() + ": this zidizaz was built without FFmpeg's libraries and reads YUV4MPEG2 only");
}

#endif

}  // namespace zidizaz::cli
