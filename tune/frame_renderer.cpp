// SPDX-License-Identifier: BSD-2-Clause
#include "tune/frame_renderer.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "preview/frame_figures.h"

namespace zidizaz::tune {
namespace {

// Turns a frame of the clip into figures and RGBA views through two cached stages: decodeFrame()
// makes what depends on the frame alone, filterFrame() what depends on the controls too. figures()
// and viewRgba() hold mutex_ while they bring the stages up to date and read the shared buffers.
// Each stage clears its key (frame_, controls_) before it touches its buffers and sets it last, so
// that one ended by an exception is made again on the next request. Work on rows is split into
// bands, which write separate rows or add up under a lock.
std::optional<double> blockinessOf(const std::vector<zidizaz_yc_pixel>& frame, std::int32_t width, std::int32_t height,
                                   RowBands& bands) {
    std::mutex adding;
    preview::BlockSteps total;
    bands.forEachBand(height, 1, [&](std::int32_t first, std::int32_t end) {
        // Measured outside the lock, so that bands wait for each other only while adding.
        const preview::BlockSteps band = preview::blockSteps(frame.data(), width, first, end);
        const std::lock_guard lock(adding);
        total += band;
    });
    return preview::blockiness(total);
}

// The clip's size becomes the filter's maximum, so one filter serves all its frames.
FilterOptions rendererOptions(const ClipDescription& clip, std::int32_t threads, zidizaz_isa isa) {
    FilterOptions options;
    options.max_width = clip.width;
    options.max_height = clip.height;
    options.threads = threads;
    options.isa = isa;
    return options;
}

// 0 is all cores, as the library counts them.
std::int32_t threadsFor(std::int32_t threads) {
    if (threads > 0) return threads;
    // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that one
    // thread.
    return static_cast<std::int32_t>(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned{ZIDIZAZ_MAX_THREADS}));
}

}  // namespace

// Members are initialised in the order the class declares them: filter_ takes its thread count
// from bands_, which must therefore stay declared before it. The count passed on is the resolved
// one, not the caller's 0.
FrameRenderer::FrameRenderer(ClipSource& clip, std::int32_t threads, zidizaz_isa isa, const ThreadStarter& startThread)
    : clip_(clip),
      bands_(threadsFor(threads), startThread),
      filter_(rendererOptions(clip.description(), bands_.threads(), isa)),
      pixels_(static_cast<std::size_t>(clip.description().width) * static_cast<std::size_t>(clip.description().height)) {}

void FrameRenderer::readBack(const std::vector<std::uint8_t>& payload, std::vector<zidizaz_yc_pixel>& frame) const {
    frame.resize(pixels_);
    // The chroma row factor as granule keeps each band's first row even with 4:2:0, as
    // planarRows() requires.
    bands_.forEachBand(clip().height, chromaRowFactor(clip()), [&](std::int32_t first, std::int32_t end) {
        const zidizaz_planar_frame planes = planarRows(clip(), payload.data(), first, end - first);
        throwOnError(zidizaz_planar_to_yc(&planes, frame.data() + static_cast<std::size_t>(first) * clip().width, clip().width));
    });
}

void FrameRenderer::decodeFrame(std::int64_t frame) {
    frame_.reset();
    controls_.reset();
    sourcePayload_.resize(clip().payloadBytes());
    clip_.readFrame(frame, sourcePayload_);
    // Everything below is sized for the clip's first picture.
    if (sourcePayload_.size() != clip().payloadBytes()) {
        throw std::runtime_error("frame " + std::to_string(frame) + " of " + clip().path + " has " +
                                 std::to_string(sourcePayload_.size()) + " bytes of picture where the clip's " +
                                 std::to_string(clip().width) + "x" + std::to_string(clip().height) + " frames have " +
                                 std::to_string(clip().payloadBytes()));
    }
    readBack(sourcePayload_, source_);

    // The high band does not depend on the settings. Its raw output carries
    // the exact residual; the view shows it as the stream would carry it.
    zidizaz_settings highBand = defaultSettings();
    highBand.show_high_band = 1;
    rawHighBand_.resize(pixels_);
    throwOnError(zidizaz_filter_yc(filter_.get(), source_.data(), rawHighBand_.data(), clip().width, clip().height,
                                   clip().width, &highBand));
    residual_ = preview::lumaResidual(rawHighBand_.data(), rawHighBand_.size());
    highBandPayload_.resize(sourcePayload_.size());
    const zidizaz_planar_frame highBandPlanes = planarFrame(clip(), highBandPayload_.data());
    throwOnError(zidizaz_yc_to_planar(rawHighBand_.data(), clip().width, &highBandPlanes));
    readBack(highBandPayload_, highBand_);

    sourceBlockiness_ = blockinessOf(source_, clip().width, clip().height, bands_);
    frame_ = frame;
}

// Needs a decoded frame: it reads the source payload, the residual and the source's blockiness
// that decodeFrame() left.
void FrameRenderer::filterFrame(const zidizaz_settings& controls) {
    controls_.reset();
    filteredPayload_.resize(sourcePayload_.size());
    const zidizaz_planar_frame source = planarFrame(clip(), sourcePayload_.data());
    const zidizaz_planar_frame destination = planarFrame(clip(), filteredPayload_.data());
    // The figures describe the smoothing; with the high-band output on, the
    // filtered view shows the high band, exactly as the command would write it.
    zidizaz_settings smoothing = controls;
    smoothing.show_high_band = 0;
    throwOnError(zidizaz_filter_planar(filter_.get(), &source, &destination, &smoothing));
    readBack(filteredPayload_, filtered_);
    figures_.smoothedShare = preview::smoothedShare(residual_, controls.threshold);
    figures_.sourceBlockiness = sourceBlockiness_;
    figures_.filteredBlockiness = blockinessOf(filtered_, clip().width, clip().height, bands_);
    controls_ = controls;
}

void FrameRenderer::prepare(std::int64_t frame, const zidizaz_settings& controls) {
    // An empty frame_ compares unequal to any number, so the first request, or one after a failed
    // decode, decodes.
    if (frame_ != frame) decodeFrame(frame);
    // Only the high-band switch changed: the smoothing is the same.
    if (!controls_ || controls_->strength != controls.strength || controls_->threshold != controls.threshold ||
        controls_->mode != controls.mode) {
        filterFrame(controls);
    }
    // Needed even when nothing was refiltered: forms() reads the high-band switch from here.
    controls_ = controls;
}

// Call only after prepare(), which fills controls_. The result points into the member buffers, so
// it holds only while the caller keeps mutex_.
preview::FrameForms FrameRenderer::forms() const {
    // filtered_ is the smoothed frame even with the switch on, so turning the switch swaps a
    // pointer and costs no filtering.
    const zidizaz_yc_pixel* filtered = controls_->show_high_band == 1 ? highBand_.data() : filtered_.data();
    return preview::FrameForms{clip().width, clip().height, source_.data(), filtered, highBand_.data(),
                               residual_.data(), controls_->threshold};
}

FrameFigures FrameRenderer::figures(std::int64_t frame, const zidizaz_settings& controls) {
    const std::lock_guard lock(mutex_);
    prepare(frame, controls);
    return figures_;
}

std::vector<std::uint8_t> FrameRenderer::viewRgba(preview::View view, std::int64_t frame, const zidizaz_settings& controls) {
    const std::lock_guard lock(mutex_);
    // The source and the high band are the same at every setting: showing
    // them (beside the filtered frame in the wipe, say) refilters nothing.
    const bool settingsFree = view == preview::View::kSource || view == preview::View::kHighBand;
    if (settingsFree) {
        // This leaves controls_ empty after a decode, so the next request for figures or a
        // filtered view runs the filter.
        if (frame_ != frame) decodeFrame(frame);
    } else {
        prepare(frame, controls);
    }
    // forms() would read controls_, which may be empty here; these views get no filtered frame and
    // a threshold of 0 instead.
    const preview::FrameForms shown =
        settingsFree ? preview::FrameForms{clip().width, clip().height, source_.data(), nullptr, highBand_.data(), residual_.data(), 0}
                     : forms();
    const auto width = static_cast<std::size_t>(clip().width);
    std::vector<std::uint8_t> rgba(pixels_ * 4);
    // Each band draws its rows and widens them straight into the answer: a
    // whole-frame picture in between would be filled and copied on one thread.
    bands_.forEachBand(clip().height, 1, [&](std::int32_t first, std::int32_t end) {
        const preview::RgbImage band = preview::renderView(view, shown, preview::Region{0, first, clip().width, end - first});
        const std::uint8_t* from = band.bytes().data();
        // The band's picture starts at its own row 0, while the answer is indexed by frame row:
        // with a width of 100, a band from row 8 starts at byte 3200.
        std::uint8_t* to = rgba.data() + static_cast<std::size_t>(first) * width * 4;
        for (std::size_t i = 0, n = static_cast<std::size_t>(end - first) * width; i < n; ++i) {
            to[4 * i] = from[3 * i];
            to[4 * i + 1] = from[3 * i + 1];
            to[4 * i + 2] = from[3 * i + 2];
            // Opaque: the drawn picture has three bytes a pixel and no alpha.
            to[4 * i + 3] = 255;
        }
    });
    return rgba;
}

}  // namespace zidizaz::tune
