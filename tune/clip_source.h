// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The clip the tuner shows: its picture format and random access to the
// picture bytes of any frame. The command's readers provide it: its
// YUV4MPEG2 reader, and its reader of video files through FFmpeg's
// libraries, which seeks to a frame from the keyframe before it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zidizaz/zidizaz.h"

namespace zidizaz::tune {

struct ClipDescription {
    std::string path;         // as the user named it, for the command line the page shows
    std::string colourSpace;  // the stream's own name for its layout, e.g. "420jpeg"
    std::int32_t width = 0;
    std::int32_t height = 0;
    zidizaz_chroma chroma = ZIDIZAZ_CHROMA_420;
    std::int32_t bitDepth = 8;
    zidizaz_range range = ZIDIZAZ_RANGE_LIMITED;
    std::int64_t frames = 0;  // at least 1
    // What the page's command line writes the whole film as: a file beside
    // it with "-filtered" before this extension, in the same container where
    // the command can write that ("film.mkv" -> "film-filtered.mkv").
    std::string filteredExtension = ".y4m";
    // The stream of a video file the clip is, when it was chosen (--video-stream).
    std::optional<int> videoStream;
    // The shape of one pixel, width to height, as the clip states it (16:15
    // for a 4:3 PAL DVD, 64:45 for a 16:9 one), reduced; 1:1 where it says
    // nothing. The page shows the picture stretched to it. Set by
    // setSampleAspect().
    std::int32_t sampleAspectWidth = 1;
    std::int32_t sampleAspectHeight = 1;
    // What the filter command warns of the clip's fields when its pictures
    // are interlaced ("the video is interlaced (top field first); its frames
    // are filtered as whole frames, both fields together"); "" otherwise.
    std::string interlacing;

    // Bytes of one frame's planes: Y, then Cb, then Cr, one byte a sample up
    // to 8 bits and two (little-endian) above.
    std::size_t payloadBytes() const;
};

// Pixels this many times wider than tall or more, or the other way round,
// are taken for a damaged or made-up tag: no film is coded so, and the page
// would draw a sliver.
inline constexpr std::int64_t kMaxSampleAspect = 8;

// Sets the clip's pixel shape to width:height reduced; leaves 1:1 for a
// ratio that states none (0:0, the tag for unknown, or anything not
// positive) or one beyond kMaxSampleAspect.
void setSampleAspect(ClipDescription& clip, std::int64_t width, std::int64_t height);

struct Ratio {
    std::int64_t width = 1;
    std::int64_t height = 1;
};
// The shape of the whole picture as shown, reduced: 720x576 at 16:15 is 4:3.
Ratio displayAspect(const ClipDescription& clip);

class ClipSource {
public:
    virtual ~ClipSource() = default;
    virtual const ClipDescription& description() const = 0;
    // Reads frame `index` (0 .. frames - 1) into `payload` (payloadBytes()
    // long). Throws std::runtime_error saying what failed, for instance when
    // the file has been cut short since it was opened.
    virtual void readFrame(std::int64_t index, std::vector<std::uint8_t>& payload) = 0;
    // Seconds into the film at which frame `index` is shown, where the clip
    // knows it.
    virtual std::optional<double> frameSeconds(std::int64_t index) const {
        (void)index;
        return std::nullopt;
    }
};

// The planes of a payload of `clip`'s layout as the library takes them.
zidizaz_planar_frame planarFrame(const ClipDescription& clip, const std::uint8_t* payload);
// Rows first .. first + rows - 1 of those planes as a frame of their own;
// with 4:2:0 chroma, `first` must be even.
zidizaz_planar_frame planarRows(const ClipDescription& clip, const std::uint8_t* payload, std::int32_t first,
                                std::int32_t rows);
// Rows per chroma row: the granule of planarRows().
std::int32_t chromaRowFactor(const ClipDescription& clip);

}  // namespace zidizaz::tune
