// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Filters decoded pictures through the library. A picture whose pixel
// format the library takes goes straight from its planes and strides into
// zidizaz_filter_planar, written into a new picture of the same format;
// any other is first converted by libswscale to the nearest format it takes
// (planar_layout.h), with a one-line notice; a palette's colours are looked
// up first, so that it converts as RGB does. The range the filter works in
// is the picture's colour range. An alpha plane is copied over untouched.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/media/libav.h"
#include "cli/media/planar_layout.h"
#include "zidizaz/zidizaz.hpp"

namespace zidizaz::cli {

class MediaFrameFilter {
public:
    // `decodedFormat`: what the decoder says it gives. Throws CliError for a
    // format no conversion reaches.
    explicit MediaFrameFilter(AVPixelFormat decodedFormat);

    // The format of the pictures filter() and pass() give.
    AVPixelFormat filteredFormat() const { return filteredFormat_; }
    // "yuv410p is converted to yuv420p for the filter", or none.
    const std::optional<std::string>& notice() const { return notice_; }

    // A new picture: `decoded` filtered with `settings` (its properties and
    // timestamp kept). The filter's context must hold the picture's size.
    libav::FramePtr filter(const AVFrame& decoded, zidizaz_context* context, const zidizaz_settings& settings);
    // The same for several pictures of one size, in as few calls of the
    // library as it takes (ZIDIZAZ_MAX_FRAMES_PER_CALL a call).
    std::vector<libav::FramePtr> filter(const std::vector<const AVFrame*>& decoded, zidizaz_context* context,
                                        const zidizaz_settings& settings);
    // The picture as it goes out unfiltered (frames outside --frames):
    // converted where the filter would have had it converted, else itself.
    libav::FramePtr pass(const AVFrame& decoded);

private:
    // `decoded` in the filtered format: itself (a new reference) or converted.
    libav::FramePtr inFilteredFormat(const AVFrame& decoded);
    // A palette picture's colours, looked up into an RGB32 picture (kept
    // for the next one).
    const AVFrame& paletteLookedUp(const AVFrame& decoded);

    AVPixelFormat filteredFormat_;
    libav::PlanarLayout layout_;
    std::optional<std::string> notice_;
    libav::ScaleContextPtr scale_;
    libav::FramePtr colours_;
    AVPixelFormat scaleFrom_ = AV_PIX_FMT_NONE;
    int scaleWidth_ = 0;
    int scaleHeight_ = 0;
};

}  // namespace zidizaz::cli
