// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Filters the tuner's frames through the library and keeps what a page asks
// for next: changing a control refilters the frame that is already decoded,
// and what does not depend on the settings (the source, the high band, the
// residual, the source's blockiness) is made once per frame.
//
// The filtered frame is what the command writes for that frame and those
// settings: the library filters the stream's planes into planes of the
// stream's codes, and those are read back for showing.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "preview/frame_views.h"
#include "preview/rgb_image.h"
#include "tune/clip_source.h"
#include "tune/row_bands.h"
#include "tune/thread_starter.h"
#include "zidizaz/zidizaz.hpp"

namespace zidizaz::tune {


struct FrameFigures {
    double smoothedShare = 0;                 // of the pixels the threshold lets the smoother change
    std::optional<double> sourceBlockiness;   // see preview::blockiness
    std::optional<double> filteredBlockiness; // of the smoothed frame (the high-band output aside)
};

class FrameRenderer {
public:
    // Filters on `threads` threads (0: all cores) and draws on as many, this
    // thread and threads - 1 helpers that `startThread` starts for the
    // renderer's life. Throws zidizaz::Error when the library cannot start
    // the filter, and what `startThread` throws when a helper cannot start.
    FrameRenderer(ClipSource& clip, std::int32_t threads, zidizaz_isa isa = ZIDIZAZ_ISA_BEST,
                  const ThreadStarter& startThread = startPlainThread);

    const ClipDescription& clip() const { return clip_.description(); }
    // Seconds into the film at which `frame` is shown, where the clip knows it.
    std::optional<double> frameSeconds(std::int64_t frame) const { return clip_.frameSeconds(frame); }

    // Both throw std::runtime_error when the frame cannot be read. One caller
    // at a time is served; others wait.
    FrameFigures figures(std::int64_t frame, const zidizaz_settings& controls);
    // The view as 8-bit RGBA, 4 bytes a pixel, row after row.
    std::vector<std::uint8_t> viewRgba(preview::View view, std::int64_t frame, const zidizaz_settings& controls);

private:
    void prepare(std::int64_t frame, const zidizaz_settings& controls);
    void decodeFrame(std::int64_t frame);
    void filterFrame(const zidizaz_settings& controls);
    preview::FrameForms forms() const;
    // Into `frame`, which keeps its memory from one frame to the next.
    void readBack(const std::vector<std::uint8_t>& payload, std::vector<zidizaz_yc_pixel>& frame) const;

    ClipSource& clip_;
    // The helpers start before the filter's threads, so that a count of the
    // threads running when the system refuses one holds all that started.
    mutable RowBands bands_;  // a tool, not state: readBack() is const
    Filter filter_;
    std::mutex mutex_;
    std::size_t pixels_;

    // Made once per frame. Every frame is made in the same buffers, kept for
    // the renderer's life: made anew, each would come from the allocator of
    // whichever thread answers, and every one of them would keep some.
    std::optional<std::int64_t> frame_;
    std::vector<std::uint8_t> sourcePayload_;
    std::vector<zidizaz_yc_pixel> source_;
    std::vector<zidizaz_yc_pixel> rawHighBand_;  // the filter's output, residual included
    std::vector<std::uint8_t> highBandPayload_;
    std::vector<zidizaz_yc_pixel> highBand_;
    std::vector<std::int32_t> residual_;
    std::optional<double> sourceBlockiness_;

    // Made once per frame and settings.
    std::optional<zidizaz_settings> controls_;
    std::vector<std::uint8_t> filteredPayload_;
    std::vector<zidizaz_yc_pixel> filtered_;
    FrameFigures figures_;
};

}  // namespace zidizaz::tune
