// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Which container the command writes: the one -o's extension names
// (.mkv, .mp4, .mov, .ts, .m2ts, .avi, .mpg, .vob, .webm, .nut, .y4m), or the
// libavformat muxer --format names. Standard output, and a file without
// an extension, get YUV4MPEG2, as they always have.

#include <optional>
#include <string>
#include <vector>

namespace zidizaz::cli {

struct OutputContainer {
    std::string muxer;      // libavformat's name: "matroska", "mp4", "yuv4mpegpipe", ...
    std::string extension;  // as the user knows it: ".mkv"; for --format, the muxer's name
    bool isY4m() const { return muxer == "yuv4mpegpipe"; }
};

// The extensions -o understands, each with its muxer, in the order the
// messages name them.
struct ContainerExtension {
    const char* extension;
    const char* muxer;
};
const std::vector<ContainerExtension>& containerExtensions();

// From --format NAME when given, else from the extension of `outputPath`
// ("-" for standard output). Throws UsageError naming what works.
OutputContainer chooseOutputContainer(const std::string& outputPath, const std::optional<std::string>& formatName);

// "clip.MKV" -> ".mkv"; "" without one (a dot that starts the name begins none).
std::string lowerCaseExtension(const std::string& path);

}  // namespace zidizaz::cli
