// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/media_frame_filter.h"

#include <cstddef>
#include <cstring>

#include "cli/base/cli_error.h"

namespace zidizaz::cli {
namespace {

// Brings each decoded picture into a format the library takes, then filters it into a newly
// allocated picture. The constructor settles the target format and plane layout once;
// inFilteredFormat() then gives a new reference to a picture already in that format, or converts
// it with a cached libswscale context, looking palette colours up first. Both pass() and filter()
// go through that step, so filtered and unfiltered frames come out in one format. The cached
// context and the palette picture are members that calls overwrite.
bool isRgbLike(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor != nullptr &&
           (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER)) != 0;
}

// The planes come back unfilled, with strides libavutil picks (alignment 0), which may exceed the
// row's bytes.
libav::FramePtr newPicture(AVPixelFormat format, int width, int height) {
    libav::FramePtr picture = libav::allocateFrame();
    picture->format = format;
    picture->width = width;
    picture->height = height;
    if (av_frame_get_buffer(picture.get(), 0) < 0) throw std::bad_alloc();
    return picture;
}

}  // namespace

// A format taken straight leaves notice_ empty; otherwise filteredFormat_ moves to the nearest
// taken one and layout_ describes that, not the decoder's.
MediaFrameFilter::MediaFrameFilter(AVPixelFormat decodedFormat) : filteredFormat_(decodedFormat) {
    if (std::optional<libav::PlanarLayout> layout = libav::layoutTakenStraight(decodedFormat)) {
        layout_ = *layout;
        return;
    }
    filteredFormat_ = libav::nearestTakenFormat(decodedFormat);
    const std::optional<libav::PlanarLayout> layout = libav::layoutTakenStraight(filteredFormat_);
    if (filteredFormat_ == AV_PIX_FMT_NONE || !layout) {
        throw CliError("the decoder gives " + libav::pixelFormatName(decodedFormat) +
                       " pictures, which cannot be converted for the filter");
    }
    layout_ = *layout;
    notice_ = libav::pixelFormatName(decodedFormat) + " is converted to " + libav::pixelFormatName(filteredFormat_) +
              " for the filter (libswscale)";
}

// The result refers to colours_, so it holds only until the next call; the picture is allocated
// again only when the size changes.
const AVFrame& MediaFrameFilter::paletteLookedUp(const AVFrame& decoded) {
    if (!colours_ || colours_->width != decoded.width || colours_->height != decoded.height) {
        colours_ = newPicture(AV_PIX_FMT_RGB32, decoded.width, decoded.height);
    }
    // The palette's entries are 32-bit words in the machine's order, as RGB32's pixels are.
    const std::uint8_t* palette = decoded.data[1];
    for (int y = 0; y < decoded.height; ++y) {
        const std::uint8_t* indices = decoded.data[0] + static_cast<std::ptrdiff_t>(y) * decoded.linesize[0];
        std::uint8_t* pixels = colours_->data[0] + static_cast<std::ptrdiff_t>(y) * colours_->linesize[0];
        for (int x = 0; x < decoded.width; ++x) {
            // Each index picks a four-byte entry: index 5 copies palette bytes 20 to 23.
            std::memcpy(pixels + static_cast<std::size_t>(x) * 4, palette + static_cast<std::size_t>(indices[x]) * 4, 4);
        }
    }
    return *colours_;
}

libav::FramePtr MediaFrameFilter::inFilteredFormat(const AVFrame& decoded) {
    // The new reference shares the decoded planes, so no pixels are copied and they must not be
    // written through it.
    if (decoded.format == filteredFormat_) {
        libav::FramePtr reference = libav::allocateFrame();
        if (av_frame_ref(reference.get(), &decoded) < 0) throw std::bad_alloc();
        return reference;
    }
    // libswscale turns a palette into YUV by coefficients of its own, of
    // one matrix at any size; looked up first, the colours take the way
    // every RGB picture takes.
    const AVFrame& source = decoded.format == AV_PIX_FMT_PAL8 ? paletteLookedUp(decoded) : decoded;
    const auto format = static_cast<AVPixelFormat>(source.format);
    // The context is built for one source format and size, so a change in either rebuilds it. For
    // a palette picture the format compared is RGB32, not PAL8.
    if (!scale_ || scaleFrom_ != format || scaleWidth_ != decoded.width || scaleHeight_ != decoded.height) {
        scale_.reset(sws_getContext(decoded.width, decoded.height, format, decoded.width, decoded.height,
                                    filteredFormat_, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                    nullptr, nullptr));
        if (!scale_) {
            throw CliError("cannot convert " + libav::pixelFormatName(format) + " pictures to " +
                           libav::pixelFormatName(filteredFormat_) + " for the filter");
        }
        if (isRgbLike(format)) {
            // RGB becomes limited-range YUV by the matrix of its size's
            // standard: BT.709 above standard definition, BT.601 up to it.
            const int matrix = decoded.height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
            // The 1 marks the RGB input as full range, the first 0 the YUV output as limited;
            // brightness stays 0, and contrast and saturation are 1.0 in 16.16 fixed point.
            sws_setColorspaceDetails(scale_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(matrix),
                                     0, 0, 1 << 16, 1 << 16);
        }
        scaleFrom_ = format;
        scaleWidth_ = decoded.width;
        scaleHeight_ = decoded.height;
    }
    libav::FramePtr converted = newPicture(filteredFormat_, decoded.width, decoded.height);
    // Properties come from `decoded`, not `source`: the looked-up palette picture never receives
    // the timestamp.
    if (av_frame_copy_props(converted.get(), &decoded) < 0) throw std::bad_alloc();
    const int status = sws_scale_frame(scale_.get(), converted.get(), &source);
    if (status < 0) throw CliError("cannot convert a picture for the filter: " + libav::errorText(status));
    // The copied properties still describe the RGB picture. They are replaced with what the
    // conversion produced, since filter() chooses its range from color_range.
    if (isRgbLike(format)) {
        converted->colorspace = decoded.height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
        converted->color_range = AVCOL_RANGE_MPEG;
    }
    return converted;
}

libav::FramePtr MediaFrameFilter::pass(const AVFrame& decoded) { return inFilteredFormat(decoded); }

libav::FramePtr MediaFrameFilter::filter(const AVFrame& decoded, zidizaz_context* context,
                                         const zidizaz_settings& settings) {
    std::vector<libav::FramePtr> filtered = filter(std::vector<const AVFrame*>{&decoded}, context, settings);
    return std::move(filtered.front());
}

// Works in two passes: every picture is prepared first, then runs of them go to the library.
// `sources` keeps the input planes alive until the last call; results keep the order of `decoded`.
std::vector<libav::FramePtr> MediaFrameFilter::filter(const std::vector<const AVFrame*>& decoded,
                                                      zidizaz_context* context, const zidizaz_settings& settings) {
    std::vector<libav::FramePtr> sources;
    std::vector<libav::FramePtr> filtered;
    std::vector<zidizaz_planar_frame> from;
    std::vector<zidizaz_planar_frame> to;
    for (const AVFrame* picture : decoded) {
        libav::FramePtr source = inFilteredFormat(*picture);
        libav::FramePtr result = newPicture(filteredFormat_, source->width, source->height);
        if (av_frame_copy_props(result.get(), source.get()) < 0) throw std::bad_alloc();
        // The result's planes start unfilled, so alpha has to be brought over separately.
        libav::copyAlpha(*source, *result, layout_);
        const zidizaz_range range =
            libav::isFullRange(filteredFormat_, source->color_range) ? ZIDIZAZ_RANGE_FULL : ZIDIZAZ_RANGE_LIMITED;
        from.push_back(libav::planarFrame(*source, layout_, range));
        to.push_back(libav::planarFrame(*result, layout_, range));
        sources.push_back(std::move(source));
        filtered.push_back(std::move(result));
    }
    // One call takes frames of one format: a picture that says another
    // range than the one before starts the next call.
    for (std::size_t first = 0; first < from.size();) {
        std::size_t end = first + 1;
        // Ranges limited, limited, full make two calls, of two frames and one; a run also ends at
        // the per-call maximum.
        while (end < from.size() && end - first < ZIDIZAZ_MAX_FRAMES_PER_CALL && from[end].range == from[first].range) {
            ++end;
        }
        throwOnError(zidizaz_filter_planar_frames(context, static_cast<std::int32_t>(end - first), &from[first],
                                                  &to[first], &settings));
        first = end;
    }
    return filtered;
}

}  // namespace zidizaz::cli
