// SPDX-License-Identifier: BSD-2-Clause
#include "cli/run/frame_pipeline.h"

#include <string>

#include "cli/process/diagnostics.h"

namespace zidizaz::cli {

namespace {

// Up to 12 bits a code survives the conversion round trip; 16-bit codes
// lose their low bits. Raw YcPixel frames go into the engine unchanged.
bool conversionGivesCodesBack(const FrameCodec& codec) {
    const std::optional<PictureFormat> format = codec.planarFormat();
    return !format || format->bitDepth <= 12;
}

FilterOptions pipelineOptions(int threads, zidizaz_isa isa) {
    // The context grows to the stream's frames with the first of them.
    FilterOptions options;
    options.max_width = 1;
    options.max_height = 1;
    options.threads = threads;
    options.isa = isa;
    return options;
}

}  // namespace

// The codec is kept by reference and must outlive the pipeline, while the settings are copied. No
// frame size is read here: that waits for reserveFrames().
FramePipeline::FramePipeline(const FrameCodec& codec, const zidizaz_settings& settings, int threads, zidizaz_isa isa)
    : codec_(codec),
      settings_(settings),
      keepsFrames_(zidizaz_settings_are_identity(&settings) != 0 && conversionGivesCodesBack(codec)),
      filter_(pipelineOptions(threads, isa)) {}

void FramePipeline::reserveFrames() {
    if (reserved_) return;
    filter_.reserve(codec_.width(), codec_.height());
    // Planar payloads go straight through the library; only raw YcPixel
    // streams and the snapshot need frames of pixels.
    if (!codec_.planarFormat()) {
        // Widened before the multiplication, so that the product is computed in size_t.
        source_.resize(static_cast<std::size_t>(codec_.width()) * codec_.height());
        destination_.resize(source_.size());
    }
    reserved_ = true;
}

// Sizes the pixel buffers itself, because reserveFrames() leaves them empty for planar streams; at
// an unchanged size the resizes do nothing.
void FramePipeline::decode(const RawFrame& input) {
    source_.resize(static_cast<std::size_t>(codec_.width()) * codec_.height());
    destination_.resize(source_.size());
    codec_.decode(input.payload.data(), source_.data());
}

// Needs a decode() before it, which fills source_. The settings are the caller's, not settings_,
// so one decoded frame can be filtered again with others.
void FramePipeline::filterDecoded(const zidizaz_settings& settings) {
    reserveFrames();
    throwOnError(zidizaz_filter_yc(filter_.get(), source_.data(), destination_.data(), codec_.width(), codec_.height(),
                                   codec_.width(), &settings));
}

void FramePipeline::filter(RawFrame& frame) {
    RawFrame* const frames[] = {&frame};
    filter(frames, 1);
}

// A planar batch must not exceed ZIDIZAZ_MAX_FRAMES_PER_CALL, the size of the two arrays below;
// the count is not checked here.
void FramePipeline::filter(RawFrame* const* frames, int count) {
    reserveFrames();
    // The spares only grow in number: a batch of 3 followed by one of 2 leaves the third buffer
    // for later.
    if (static_cast<int>(spares_.size()) < count) spares_.resize(static_cast<std::size_t>(count));
    // The buffers swapped in from earlier frames may differ in size, so each is brought to the
    // payload size before its address is taken.
    for (int i = 0; i < count; ++i) spares_[static_cast<std::size_t>(i)].resize(codec_.payloadBytes());
    if (const std::optional<PictureFormat> format = codec_.planarFormat()) {
        zidizaz_planar_frame sources[ZIDIZAZ_MAX_FRAMES_PER_CALL];
        zidizaz_planar_frame destinations[ZIDIZAZ_MAX_FRAMES_PER_CALL];
        for (int i = 0; i < count; ++i) {
            sources[i] = format->planesOf(frames[i]->payload.data());
            destinations[i] = format->planesOf(spares_[static_cast<std::size_t>(i)].data());
        }
        throwOnError(zidizaz_filter_planar_frames(filter_.get(), count, sources, destinations, &settings_));
    } else {
        // Raw frames share source_ and destination_, so each must be encoded into its spare before
        // the next is decoded.
        for (int i = 0; i < count; ++i) {
            decode(*frames[i]);
            filterDecoded(settings_);
            codec_.encode(destination_.data(), spares_[static_cast<std::size_t>(i)].data());
        }
    }
    // Swapped only once the whole batch is filtered: if a call above throws, every frame still
    // holds its own buffer. The old payloads become the spares of the next call, without copying
    // bytes.
    for (int i = 0; i < count; ++i) frames[i]->payload.swap(spares_[static_cast<std::size_t>(i)]);
}

void warnOfFallback(zidizaz_isa requested, zidizaz_isa running) {
    // A request for the best level names none in particular, so whatever runs satisfies it.
    if (requested == ZIDIZAZ_ISA_BEST || requested == running) return;
    warn(std::string("this processor has no ") + isaName(requested) + "; running " + isaName(running) +
         " instead (the same bits, only slower)");
}

}  // namespace zidizaz::cli
