#include "cli/run/frame_pipeline.h"

#include <string>

#include "cli/diagnostics.h"

namespace zidizaz::cli {
namespace {

FilterSettings toFilterSettings(const Settings& settings) {
    FilterSettings result;
    result.strength = settings.strength;
    result.threshold = settings.threshold;
    result.mode = settings.mode;
    result.highBand = settings.showHighBand == 1;
    return result;
}

// A payload as the library sees it: planes packed back to back.
zidizaz_planar_frame planarView(const PictureFormat& format, const std::uint8_t* payload) {
    static constexpr zidizaz_chroma kChroma[] = {ZIDIZAZ_CHROMA_420, ZIDIZAZ_CHROMA_422, ZIDIZAZ_CHROMA_444,
                                                  ZIDIZAZ_CHROMA_MONO};
    zidizaz_planar_frame frame{};
    frame.width = format.width;
    frame.height = format.height;
    frame.chroma = kChroma[static_cast<int>(format.chroma)];
    frame.bit_depth = format.bitDepth;
    frame.range = format.range == ColourRange::kFull ? ZIDIZAZ_RANGE_FULL : ZIDIZAZ_RANGE_LIMITED;
    // The library only reads a source's planes.
    auto* bytes = const_cast<std::uint8_t*>(payload);
    frame.data[0] = bytes;
    frame.stride[0] = static_cast<std::ptrdiff_t>(format.width) * format.bytesPerSample();
    if (format.hasChroma()) {
        frame.data[1] = bytes + format.lumaPlaneBytes();
        frame.data[2] = bytes + format.lumaPlaneBytes() + format.chromaPlaneBytes();
        frame.stride[1] = frame.stride[2] = static_cast<std::ptrdiff_t>(format.chromaWidth()) * format.bytesPerSample();
    }
    return frame;
}

}  // namespace

FramePipeline::FramePipeline(const FrameCodec& codec, const Settings& settings, int threads, Isa isa)
    : codec_(codec), settings_(settings), filter_(FilterOptions().size(1, 1).threadCount(threads).level(isa)) {}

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

void FramePipeline::filterDecoded(const Settings& settings) {
    reserveFrames();
    static_assert(sizeof(YcPixel) == sizeof(zidizaz_yc_pixel));
    filter_.filter(reinterpret_cast<const zidizaz_yc_pixel*>(source_.data()),
                   reinterpret_cast<zidizaz_yc_pixel*>(destination_.data()), codec_.width(), codec_.height(),
                   codec_.width(), toFilterSettings(settings));
}

void FramePipeline::filter(RawFrame& frame) {
    reserveFrames();
    spare_.resize(codec_.payloadBytes());
    if (const std::optional<PictureFormat> format = codec_.planarFormat()) {
        filter_.filter(planarView(*format, frame.payload.data()), planarView(*format, spare_.data()),
                       toFilterSettings(settings_));
    } else {
        decode(frame);
        filterDecoded(settings_);
        codec_.encode(destination_.data(), spare_.data());
    }
    frame.payload.swap(spare_);
}

void warnOfFallback(Isa requested, Isa running) {
    if (requested == Isa::Best || requested == running) return;
    warn(std::string("this processor has no ") + isaName(requested) + "; running " + isaName(running) +
         " instead (the same bits, only slower)");
}

}  // namespace zidizaz::cli
