// SPDX-License-Identifier: BSD-2-Clause
#include "cli/run/media_functions.h"

#include <mutex>

#include "cli/base/cli_error.h"

namespace zidizaz::cli {
namespace {

MediaFunctionsSource gSource = nullptr;

}  // namespace

void provideMediaFunctions(MediaFunctionsSource source) { gSource = source; }

bool mediaSupported() { return gSource != nullptr; }

const MediaFunctions& mediaFunctions() {
    if (gSource == nullptr) {
        throw CliError("this zidizaz was built without FFmpeg's libraries and reads and writes YUV4MPEG2 only");
    }
    // The tuner's views may ask from several threads; the first loads.
    static std::mutex loading;
    static const MediaFunctions* loaded = nullptr;
    std::lock_guard lock(loading);
    if (loaded == nullptr) loaded = &gSource();
    return *loaded;
}

}  // namespace zidizaz::cli
