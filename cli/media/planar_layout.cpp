// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/planar_layout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "zidizaz/zidizaz.hpp"

namespace zidizaz::cli::libav {
namespace {

// Reads libavutil's pixel format descriptors to decide whether a frame can go to the filter where
// it lies, and which format to convert it to otherwise. The layout that layoutTakenStraight
// returns is what planarFrame and copyAlpha later apply to a frame, so it must come from that
// frame's own format. nearestTakenFormat puts its candidates through layoutTakenStraight as well,
// which keeps the two answers in agreement. formatWithoutAlpha and isOpaque deal with alpha alone
// and need no layout. Nothing is kept between calls.
constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The descriptor gives subsampling as shifts: 1 and 1 mean that one chroma sample covers two
// columns and two rows. Pairs not listed, such as 4:4:0 (0 and 1) or 4:1:0 (2 and 2), give none,
// which sends the format to conversion.
std::optional<zidizaz_chroma> chromaOf(const AVPixFmtDescriptor& descriptor) {
    if (descriptor.log2_chroma_w == 1 && descriptor.log2_chroma_h == 1) return ZIDIZAZ_CHROMA_420;
    if (descriptor.log2_chroma_w == 1 && descriptor.log2_chroma_h == 0) return ZIDIZAZ_CHROMA_422;
    if (descriptor.log2_chroma_w == 2 && descriptor.log2_chroma_h == 0) return ZIDIZAZ_CHROMA_411;
    if (descriptor.log2_chroma_w == 0 && descriptor.log2_chroma_h == 0) return ZIDIZAZ_CHROMA_444;
    return std::nullopt;
}

// Where colour-difference samples share a plane with luma (YUYV), a group of
// pixels one chroma sample covers must be a whole number of luma steps:
// uyyvyy411, whose luma lies at offsets 1, 2, 4 and 5 of each six bytes, has
// no single step and cannot be read where it lies.
bool sharedPlaneStepsAgree(const AVPixFmtDescriptor& descriptor) {
    const AVComponentDescriptor& luma = descriptor.comp[0];
    for (int c = 1; c < 3; ++c) {
        const AVComponentDescriptor& colour = descriptor.comp[c];
        // For YUYV luma steps 2 bytes and chroma 4, and 2 << 1 is 4, so it passes. Chroma in a
        // plane of its own, as in NV12, is not compared.
        if (colour.plane == luma.plane && colour.step != luma.step << descriptor.log2_chroma_w) return false;
    }
    return true;
}

// The components of a format that carries luma (and colour difference): no
// RGB, palette, bit-packed, floating-point or hardware format, samples in
// the machine's byte order.
bool isPlainLumaFormat(const AVPixFmtDescriptor& descriptor) {
    constexpr std::uint64_t kExcluded =
        AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
        AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER;
    if ((descriptor.flags & kExcluded) != 0) return false;
    const bool bigEndian = (descriptor.flags & AV_PIX_FMT_FLAG_BE) != 0;
    // On a little-endian host this passes formats without the big-endian flag, on a big-endian
    // host those with it. Samples of up to 8 bits have no byte order, so the flag does not matter
    // for them.
    return bigEndian != kLittleEndianHost || descriptor.comp[0].depth <= 8;
}

// The library reads a sample as one byte up to 8 bits and as a 16-bit word
// above, with the code in its low bits.
bool sampleReadable(const AVComponentDescriptor& component, int depth) {
    // The nonzero shift turns away formats such as P010, which keep their 10 bits at the top of
    // the word.
    if (component.depth != depth || component.shift != 0) return false;
    const int sampleBytes = depth > 8 ? 2 : 1;
    return component.step >= sampleBytes && component.offset % sampleBytes == 0 && component.step % sampleBytes == 0;
}

}  // namespace

std::optional<PlanarLayout> layoutTakenStraight(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (descriptor == nullptr || !isPlainLumaFormat(*descriptor)) return std::nullopt;
    const bool alpha = (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    // Alpha is the last component, so taking it off leaves 1 for grey or 3 for Y, Cb and Cr.
    const int colourComponents = descriptor->nb_components - (alpha ? 1 : 0);
    if (colourComponents != 1 && colourComponents != 3) return std::nullopt;

    PlanarLayout layout;
    layout.bitDepth = descriptor->comp[0].depth;
    if (layout.bitDepth < ZIDIZAZ_MIN_BIT_DEPTH || layout.bitDepth > ZIDIZAZ_MAX_BIT_DEPTH) return std::nullopt;
    if (colourComponents == 1) {
        // Grey must not go through chromaOf: its chroma shifts are both 0, which would read as
        // 4:4:4.
        layout.chroma = ZIDIZAZ_CHROMA_MONO;
    } else {
        const std::optional<zidizaz_chroma> chroma = chromaOf(*descriptor);
        if (!chroma || !sharedPlaneStepsAgree(*descriptor)) return std::nullopt;
        layout.chroma = *chroma;
    }
    for (int c = 0; c < colourComponents; ++c) {
        const AVComponentDescriptor& component = descriptor->comp[c];
        if (!sampleReadable(component, layout.bitDepth)) return std::nullopt;
        // Components are indexed by meaning, not by memory order: in NV12 both Cb and Cr have
        // plane 1 and step 2, with offsets 0 and 1.
        layout.components[c] = PlanarLayout::Component{component.plane, component.offset, component.step};
    }
    if (alpha) layout.alphaPlane = descriptor->comp[colourComponents].plane;
    return layout;
}

// Builds libavutil format names from the chroma layout and depth, and returns the first that
// exists and that layoutTakenStraight accepts.
AVPixelFormat nearestTakenFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (descriptor == nullptr || (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0) return AV_PIX_FMT_NONE;
    const bool alpha = (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    const bool rgb = (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER)) != 0;
    const bool grey = !rgb && descriptor->nb_components - (alpha ? 1 : 0) == 1;
    int depth = 0;
    // Alpha counts too, so the format chosen is no shallower than the deepest component, up to the
    // library's limit.
    for (int c = 0; c < descriptor->nb_components; ++c) depth = std::max(depth, descriptor->comp[c].depth);
    // Floating-point samples and anything finer become the library's finest.
    depth = std::min(depth, ZIDIZAZ_MAX_BIT_DEPTH);

    // The finest subsampling among the library's that still holds every
    // colour sample: 4:4:0 and RGB become 4:4:4, 4:1:0 4:2:0, and 4:1:1
    // packed with luma (uyyvyy411) the planar 4:1:1 of 8 bits, else 4:2:2.
    std::vector<std::string> layouts{"444"};
    // Order matters here: formats subsampled both ways are caught first, so the later branches see
    // only horizontal subsampling. 4:4:0 matches no branch and keeps 444.
    if (!rgb && !grey) {
        if (descriptor->log2_chroma_w >= 1 && descriptor->log2_chroma_h >= 1) {
            layouts = {"420"};
        } else if (descriptor->log2_chroma_w == 2 && !alpha) {
            layouts = {"411", "422"};
        } else if (descriptor->log2_chroma_w >= 1) {
            layouts = {"422"};
        }
    }
    // Layout is the outer loop, so every depth of the first layout is tried before the second.
    // Grey passes once, its names leaving the layout out.
    for (const std::string& layout : layouts) {
        for (const int candidate : {8, 9, 10, 12, 14, 16}) {
            // A depth of 10 skips 8 and 9 and starts at 10; RGB565, at most 6 bits deep, starts at
            // 8.
            if (candidate < depth) continue;
            const std::string suffix =
                candidate == 8 ? "" : std::to_string(candidate) + (kLittleEndianHost ? "le" : "be");
            std::string name;
            if (grey && alpha) {
                // Gives ya8 or ya16le. At 8 bits the suffix is empty and size() - 2 would wrap
                // around, making substr throw, so it is evaluated only for deeper candidates.
                name = "ya" + std::to_string(candidate) + (candidate == 8 ? "" : suffix.substr(suffix.size() - 2));
            } else if (grey) {
                name = "gray" + suffix;
            } else {
                name = std::string(alpha ? "yuva" : "yuv") + layout + "p" + suffix;
            }
            const AVPixelFormat found = av_get_pix_fmt(name.c_str());
            // A name libavutil does not know yields AV_PIX_FMT_NONE, and the search moves on to
            // the next depth.
            if (found != AV_PIX_FMT_NONE && layoutTakenStraight(found)) return found;
        }
    }
    return AV_PIX_FMT_NONE;
}

// The yuvj formats are full range by definition, so they override the frame's own flag. For other
// formats an unspecified range counts as not full.
bool isFullRange(AVPixelFormat format, AVColorRange range) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            return range == AVCOL_RANGE_JPEG;
    }
}

// The result borrows the frame's buffers, so the frame must outlive it. Interleaved components
// point into the same plane: for YUYV the three pointers start at bytes 0, 1 and 3 of plane 0,
// with steps 2, 4 and 4.
zidizaz_planar_frame planarFrame(const AVFrame& frame, const PlanarLayout& layout, zidizaz_range range) {
    zidizaz_planar_frame planes = planarFormat(frame.width, frame.height, layout.chroma, layout.bitDepth, range);
    const int count = layout.chroma == ZIDIZAZ_CHROMA_MONO ? 1 : 3;
    for (int c = 0; c < count; ++c) {
        const PlanarLayout::Component& component = layout.components[c];
        planes.data[c] = frame.data[component.plane] + component.offset;
        planes.stride[c] = frame.linesize[component.plane];
        planes.sample_step[c] = component.step;
    }
    return planes;
}

void copyAlpha(const AVFrame& source, AVFrame& destination, const PlanarLayout& layout) {
    if (!layout.hasAlpha()) return;
    const int plane = layout.alphaPlane;
    const auto format = static_cast<AVPixelFormat>(source.format);
    const int rowBytes = av_image_get_linesize(format, source.width, plane);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // Planes 1 and 2 may be subsampled vertically, and the shift rounds up so that an odd height
    // keeps its last row: 5 rows become 3. Other planes have full height.
    const int rows = plane == 1 || plane == 2 ? AV_CEIL_RSHIFT(source.height, descriptor->log2_chroma_h) : source.height;
    av_image_copy_plane(destination.data[plane], destination.linesize[plane], source.data[plane], source.linesize[plane],
                        rowBytes, rows);
}

AVPixelFormat formatWithoutAlpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* withAlpha = av_pix_fmt_desc_get(format);
    if (withAlpha == nullptr || (withAlpha->flags & AV_PIX_FMT_FLAG_ALPHA) == 0) return AV_PIX_FMT_NONE;
    const int colourComponents = withAlpha->nb_components - 1;
    // The first match wins. yuv420p and yuvj420p place their samples alike, and the walk reaches
    // yuv420p first, so the result does not carry the range.
    for (const AVPixFmtDescriptor* candidate = av_pix_fmt_desc_next(nullptr); candidate != nullptr;
         candidate = av_pix_fmt_desc_next(candidate)) {
        // The flags must be equal apart from alpha, so byte order and planarity agree as well.
        if (candidate->flags != (withAlpha->flags & ~AV_PIX_FMT_FLAG_ALPHA) ||
            candidate->nb_components != colourComponents || candidate->log2_chroma_w != withAlpha->log2_chroma_w ||
            candidate->log2_chroma_h != withAlpha->log2_chroma_h) {
            continue;
        }
        bool same = true;
        for (int c = 0; c < colourComponents; ++c) {
            const AVComponentDescriptor& a = withAlpha->comp[c];
            const AVComponentDescriptor& b = candidate->comp[c];
            same = same && a.plane == b.plane && a.step == b.step && a.offset == b.offset && a.shift == b.shift &&
                   a.depth == b.depth;
        }
        if (same) return av_pix_fmt_desc_get_id(candidate);
    }
    return AV_PIX_FMT_NONE;
}

namespace {

// Whether every sample of one row is `opaque`; the AND of all of them is
// it exactly when each one has all its bits (none has more).
template <typename Sample>
bool rowOpaque(const std::uint8_t* row, int width, int step, Sample opaque) {
    // Bits can only be cleared from here on: with opaque at 255, a single sample of 254 leaves 254
    // and fails the final test.
    Sample all = opaque;
    if (step == static_cast<int>(sizeof(Sample))) {
        for (int x = 0; x < width; ++x) {
            Sample sample;
            // memcpy reads the sample without assuming that the row pointer is aligned for it.
            std::memcpy(&sample, row + static_cast<std::size_t>(x) * sizeof(Sample), sizeof(Sample));
            all = static_cast<Sample>(all & sample);
        }
    } else {
        for (int x = 0; x < width; ++x) {
            Sample sample;
            std::memcpy(&sample, row + static_cast<std::size_t>(x) * static_cast<std::size_t>(step), sizeof(Sample));
            all = static_cast<Sample>(all & sample);
        }
    }
    return (all & opaque) == opaque;
}

}  // namespace

// Stops at the first row with a sample that is not opaque, so only a fully opaque frame is read to
// its end.
bool isOpaque(const AVFrame& frame) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (descriptor == nullptr || (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) == 0) return true;
    const AVComponentDescriptor& alpha = descriptor->comp[descriptor->nb_components - 1];
    const bool wide = alpha.depth > 8;
    // The greatest code, moved to where the format keeps it: 10 bits with no shift give 1023, 16
    // bits give 65535.
    const unsigned opaque = ((1u << alpha.depth) - 1u) << alpha.shift;
    for (int y = 0; y < frame.height; ++y) {
        // The row number is widened before the multiplication, so that large frames do not
        // overflow int and a negative linesize steps backwards correctly.
        const std::uint8_t* row =
            frame.data[alpha.plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[alpha.plane] + alpha.offset;
        const bool rowIsOpaque = wide ? rowOpaque<std::uint16_t>(row, frame.width, alpha.step,
                                                                 static_cast<std::uint16_t>(opaque))
                                      : rowOpaque<std::uint8_t>(row, frame.width, alpha.step,
                                                                static_cast<std::uint8_t>(opaque));
        if (!rowIsOpaque) return false;
    }
    return true;
}

}  // namespace zidizaz::cli::libav
