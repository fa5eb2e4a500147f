// SPDX-License-Identifier: BSD-2-Clause
#include "cli/run/frame_pipeline.h"

#include <string>

#include "cli/diagnostics.h"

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
        source_.resize(static_cast<std::size_t>(codec_.width()) * codec_.height());
        destination_.resize(source_.size());
    }
    reserved_ = true;
}

void FramePipeline::decode(const RawFrame& input) {
    source_.resize(static_cast<std::size_t>(codec_.width()) * codec_.height());
    destination_.resize(source_.size());
    codec_.decode(input.payload.data(), source_.data());
}

void FramePipeline::filterDecoded(const zidizaz_settings& settings) {
    reserveFrames();
    throwOnError(zidizaz_filter_yc(filter_.get(), source_.data(), destination_.data(), codec_.width(), codec_.height(),
                                   codec_.width(), &settings));
}

void FramePipeline::filter(RawFrame& frame) {
    reserveFrames();
    spare_.resize(codec_.payloadBytes());
    if (const std::optional<PictureFormat> format = codec_.planarFormat()) {
        const zidizaz_planar_frame source = format->planesOf(frame.payload.data());
        const zidizaz_planar_frame destination = format->planesOf(spare_.data());
        throwOnError(zidizaz_filter_planar(filter_.get(), &source, &destination, &settings_));
    } else {
        decode(frame);
        filterDecoded(settings_);
        codec_.encode(destination_.data(), spare_.data());
    }
    frame.payload.swap(spare_);
}

void warnOfFallback(zidizaz_isa requested, zidizaz_isa running) {
    if (requested == ZIDIZAZ_ISA_BEST || requested == running) return;
    warn(std::string("this processor has no ") + isaName(requested) + "; running " + isaName(running) +
         " instead (the same bits, only slower)");
}

}  // namespace zidizaz::cli
