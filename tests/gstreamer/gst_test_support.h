// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What the element's tests share: picture formats as YUV4MPEG2 and GStreamer
// name them, made-up frames with block artefacts, the conversion between a
// YUV4MPEG2 frame payload (planes without row padding) and a GStreamer
// buffer's layout, the library's own result for a frame, and pipelines run
// in this process.
//
// Frames are handled as "tight" payloads: Y, then Cb, then Cr, each plane
// row after row with no padding, 1 byte a sample up to 8 bits, 2 bytes
// little-endian above; exactly the bytes after a YUV4MPEG2 FRAME header.

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zidizaz/zidizaz.h"

namespace zidizaz::gst::testing {

struct Format {
    const char* gstName;  // GStreamer's name, as in caps: "I420_10LE"
    const char* rawName;  // rawvideoparse's nick for it: "i420-10le"
    const char* y4mTag;   // the YUV4MPEG2 C tag: "420p10"
    zidizaz_chroma chroma;
    int bitDepth;
};

extern const Format kI420;
extern const Format kY42B;
extern const Format kY41B;  // no y4mdec reads its YUV4MPEG2 tag (411): rawvideoparse does
extern const Format kY444;
extern const Format kGray8;
extern const Format kI420_10;
extern const Format kI422_10;
extern const Format kY444_12;
extern const Format kGray16;  // no YUV4MPEG2 tag: the command has no 16-bit grey

struct Picture {
    Format format;
    std::int32_t width;
    std::int32_t height;
    zidizaz_range range = ZIDIZAZ_RANGE_LIMITED;

    std::size_t tightSize() const;
    GstVideoInfo videoInfo() const;  // GStreamer's layout of such a frame (padded rows)
};

// A frame of smooth gradients, an edge, mild noise and 8x8 block steps, in
// the codes of the format: enough like a decoded frame for the filter to
// smooth many of its pixels and keep others.
std::string blockyFrame(const Picture& picture, std::uint32_t seed);

// A YUV4MPEG2 stream of the frames (with XCOLORRANGE from picture.range) and
// the frame payloads of one.
std::string y4mStream(const Picture& picture, const std::vector<std::string>& frames);
std::vector<std::string> y4mFrames(const std::string& stream, std::size_t frameSize);

// Between tight payloads and GStreamer's layout of the same frame.
std::string toGstLayout(const GstVideoInfo& info, const std::string& tight);
std::string fromGstLayout(const GstVideoInfo& info, const std::uint8_t* data);
// Raw files of several frames (what rawvideoparse reads and filesink writes).
std::vector<std::string> framesFromGstLayout(const GstVideoInfo& info, const std::string& file);

// What the library makes of a frame, through its planar entry with tight
// strides, on one thread, at the level `isa`.
std::string filteredByLibrary(const Picture& picture, const std::string& tight, const zidizaz_settings& settings,
                              zidizaz_isa isa = ZIDIZAZ_ISA_BEST);

// Settings from the defaults with the given changes.
zidizaz_settings settingsWith(std::int32_t strength, std::int32_t threshold, std::int32_t mode = 0,
                              bool highBand = false);

// Runs a gst_parse_launch description to its end in this process: "" after
// end of stream, otherwise the error (message and debug text).
std::string runPipeline(const std::string& description);
// The same for a pipeline already built, which is left stopped (in NULL).
std::string playToEnd(GstElement* pipeline);

}  // namespace zidizaz::gst::testing
