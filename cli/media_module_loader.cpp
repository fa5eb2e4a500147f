// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media_module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/base/cli_error.h"

#ifndef ZIDIZAZ_VERSION
#error "the loader must know the version the module has to match"
#endif
#ifndef ZIDIZAZ_MEDIA_MODULE_DIR
#error "the loader must know where an installation keeps the module, relative to the executable"
#endif

namespace zidizaz::cli {
namespace {

constexpr const char* kModuleName = "zidizaz-media.so";

// Linux resolves /proc/self/exe to the real file, so a start through a symbolic link still leads
// to the folder of the executable itself.
std::string executableFolder() {
    std::vector<char> path(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) throw CliError("cannot find the folder of this zidizaz (/proc/self/exe), where FFmpeg's side of it is");
    // readlink() writes no terminating zero, so the string is built from the length it returns.
    const std::string executable(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = executable.rfind('/');
    // For /usr/bin/zidizaz this gives "/usr/bin". An executable directly in the root gives an
    // empty string, and the caller's added "/" still makes a right path.
    return slash == std::string::npos ? std::string(".") : executable.substr(0, slash);
}

}  // namespace

// Takes the first candidate that exists and settles on it: if that file cannot be loaded or does
// not fit, this throws and does not try the next. Only a missing file moves the search on.
const MediaFunctions& loadMediaModule() {
    const std::string folder = executableFolder();
    // Beside the executable in the build tree; in an installation, where
    // the installation keeps it.
    const std::string candidates[] = {folder + "/" + kModuleName,
                                      folder + "/" + ZIDIZAZ_MEDIA_MODULE_DIR + "/" + kModuleName};
    std::string tried;
    for (const std::string& path : candidates) {
        if (::access(path.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // Kept loaded for the life of the process: its threads and the
        // objects it hands out may outlive any one call.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // RTLD_NOW binds every function at load, so an FFmpeg library that is missing or lacks one
        // shows up here and not in the middle of a run.
        if (module == nullptr) {
            const char* reason = ::dlerror();
            throw CliError("cannot load " + path + ", which reads and writes video files through FFmpeg's libraries: " +
                           (reason != nullptr ? reason : "unknown reason") +
                           "; YUV4MPEG2 in and out works without it");
        }
        using Entry = const MediaFunctions* (*)(const char*);
        const auto entry = reinterpret_cast<Entry>(::dlsym(module, "zidizaz_media_functions"));
        // The module is told this executable's version and answers with its table. A null answer
        // and a missing entry point end in the same error, so no function is called through a
        // table that was not handed over.
        const MediaFunctions* table = entry != nullptr ? entry(ZIDIZAZ_VERSION) : nullptr;
        if (table == nullptr) {
            throw CliError(path + " is not the FFmpeg side of zidizaz " + ZIDIZAZ_VERSION +
                           "; reinstall zidizaz (YUV4MPEG2 in and out works without it)");
        }
        return *table;
    }
    // Reached only when neither path exists, so `tried` names both.
    throw CliError("cannot read or write video files: the part of zidizaz that does it through FFmpeg's libraries (" +
                   std::string(kModuleName) + ") is missing (looked for " + tried +
                   "); reinstall zidizaz, or use YUV4MPEG2 in and out");
}

}  // namespace zidizaz::cli
