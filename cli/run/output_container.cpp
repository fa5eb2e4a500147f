// SPDX-License-Identifier: BSD-2-Clause
#include "cli/run/output_container.h"

#include "cli/base/cli_error.h"
#include "cli/run/media_functions.h"

namespace zidizaz::cli {

// Settles the output's muxer and extension from --format or, without one, from the output path.
// The path's extension is lower-cased and searched in one static table, which also supplies the
// list for the error message, so an added entry shows up in both. Matching is exact, so entries
// need their dot and lower-case letters. The media table is asked for only when --format names
// something other than YUV4MPEG2; a path is settled without it.
const std::vector<ContainerExtension>& containerExtensions() {
    static const std::vector<ContainerExtension> kExtensions = {
        {".mkv", "matroska"}, {".mp4", "mp4"},  {".mov", "mov"},   {".ts", "mpegts"}, {".m2ts", "mpegts"},
        {".mts", "mpegts"},   {".avi", "avi"},  {".mpg", "mpeg"},  {".vob", "dvd"},   {".webm", "webm"},
        {".nut", "nut"},      {".y4m", "yuv4mpegpipe"},
    };
    return kExtensions;
}

std::string lowerCaseExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot before the name belongs to a directory: in "out.d/clip" the dot is at 3 and the name
    // starts at 6, so there is no extension. "clip." yields ".", which is not empty and is refused
    // later as unknown.
    if (dot == std::string::npos || dot <= name) return {};
    std::string extension = path.substr(dot);
    // Only ASCII letters change, whatever the locale; other bytes, such as those of UTF-8 names,
    // stay as they are.
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

namespace {

std::string extensionList() {
    std::string list;
    const auto& extensions = containerExtensions();
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        list += i == 0 ? "" : (i + 1 == extensions.size() ? " or " : ", ");
        list += extensions[i].extension;
    }
    return list;
}

}  // namespace

OutputContainer chooseOutputContainer(const std::string& outputPath, const std::optional<std::string>& formatName) {
    if (formatName) {
        // Answered before mediaSupported() is asked, so both spellings work in a program without
        // the FFmpeg side.
        if (*formatName == "y4m" || *formatName == "yuv4mpegpipe") return OutputContainer{"yuv4mpegpipe", ".y4m"};
        if (!mediaSupported()) {
            throw UsageError("--format " + *formatName +
                             ": this zidizaz was built without FFmpeg's libraries and writes YUV4MPEG2 only");
        }
        if (std::optional<OutputContainer> container = mediaFunctions().videoContainerNamed(*formatName)) {
            return *container;
        }
        throw UsageError("--format " + *formatName +
                         ": no container of that name that holds video; for example matroska, mp4, mov, mpegts, "
                         "avi, webm, nut or yuv4mpegpipe");
    }
    const std::string extension = outputPath == "-" ? std::string() : lowerCaseExtension(outputPath);
    if (extension.empty()) return OutputContainer{"yuv4mpegpipe", ".y4m"};
    for (const ContainerExtension& known : containerExtensions()) {
        if (extension != known.extension) continue;
        // Only the matched entry is tested, so .y4m passes without the FFmpeg side while .mkv is
        // refused here.
        if (!mediaSupported() && std::string(known.muxer) != "yuv4mpegpipe") {
            throw UsageError("-o " + outputPath + ": this zidizaz was built without FFmpeg's libraries and writes "
                             "YUV4MPEG2 only; name the output .y4m");
        }
        return OutputContainer{known.muxer, known.extension};
    }
    throw UsageError("-o " + outputPath + ": zidizaz cannot write " + extension + " files; name the output " +
                     extensionList() + " (or choose a container with --format NAME)");
}

}  // namespace zidizaz::cli
