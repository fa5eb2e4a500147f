// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/sound_choice.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cli/base/cli_error.h"
#include "cli/base/message_text.h"
#include "cli/media/container_holding.h"

namespace zidizaz::cli {
namespace {

// The usual sound of each container, first choice first, where this build
// of the libraries has the encoder. Matroska's is lossless: what it cannot
// hold as it is is almost only the PCM of DVDs and Blu-ray discs, which
// FLAC keeps sample for sample in half the room.
struct UsualSound {
    const char* muxer;
    bool bluray;  // a transport stream of Blu-ray packets (.m2ts)
    std::vector<const char*> encoders;
};

const std::vector<UsualSound>& usualSounds() {
    static const std::vector<UsualSound> kUsual = {
        {"matroska", false, {"flac"}},
        {"nut", false, {"flac"}},
        {"mp4", false, {"aac"}},
        {"mov", false, {"aac"}},
        {"webm", false, {"libopus", "libvorbis"}},
        {"mpegts", false, {"aac"}},
        {"mpegts", true, {"ac3"}},
        {"avi", false, {"libmp3lame", "ac3"}},
        {"mpeg", false, {"mp2"}},
        {"dvd", false, {"ac3", "mp2"}},
    };
    return kUsual;
}

// The bit rate each channel gets unless --audio-bitrate says otherwise:
// about what the codec needs to be taken for the source (192 kb/s for
// stereo AAC or MP3, 128 kb/s for stereo Opus, whose coding does more with
// less), up to what the codec allows at most.
struct UsualRate {
    AVCodecID codec;
    std::int64_t perChannel;
    std::int64_t most;
};
constexpr UsualRate kUsualRates[] = {
    {AV_CODEC_ID_OPUS, 64000, 512000},   {AV_CODEC_ID_VORBIS, 64000, 500000}, {AV_CODEC_ID_MP3, 96000, 320000},
    {AV_CODEC_ID_MP2, 96000, 384000},    {AV_CODEC_ID_AC3, 96000, 640000},    {AV_CODEC_ID_EAC3, 96000, 1536000},
};
constexpr std::int64_t kPerChannel = 96000;

std::int64_t usualBitRate(AVCodecID codec, int channels) {
    for (const UsualRate& rate : kUsualRates) {
        if (rate.codec == codec) return std::min(rate.perChannel * channels, rate.most);
    }
    return kPerChannel * channels;
}

// An encoder by its name, or by its codec's ("opus" stands for the codec's
// first encoder that is not experimental).
const AVCodec* findSoundEncoder(const std::string& name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr || (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0) {
        if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(name.c_str())) {
            if (const AVCodec* first = avcodec_find_encoder(descriptor->id)) codec = first;
        }
    }
    return codec;
}

std::string knownSoundEncoders() {
    std::string list;
    for (const char* name : {"aac", "libopus", "flac", "ac3", "libmp3lame", "libvorbis"}) {
        if (avcodec_find_encoder_by_name(name) != nullptr) list += (list.empty() ? "" : ", ") + std::string(name);
    }
    return list;
}

// The sample rate the encoder takes nearest the source's: the source's,
// the lowest above it, or the highest.
int fittingSampleRate(const AVCodec& encoder, int rate) {
    if (encoder.supported_samplerates == nullptr) return rate;
    int above = 0;
    int highest = 0;
    for (const int* listed = encoder.supported_samplerates; *listed != 0; ++listed) {
        if (*listed == rate) return rate;
        if (*listed > rate && (above == 0 || *listed < above)) above = *listed;
        highest = std::max(highest, *listed);
    }
    return above != 0 ? above : highest;
}

// The source's sample format where the encoder takes it (or it planar or
// packed), else the first it takes with as many bytes a sample, else its first.
AVSampleFormat fittingSampleFormat(const AVCodec& encoder, AVSampleFormat source) {
    if (encoder.sample_fmts == nullptr) return source != AV_SAMPLE_FMT_NONE ? source : AV_SAMPLE_FMT_FLTP;
    std::vector<AVSampleFormat> taken;
    for (const AVSampleFormat* listed = encoder.sample_fmts; *listed != AV_SAMPLE_FMT_NONE; ++listed) taken.push_back(*listed);
    if (taken.empty()) return AV_SAMPLE_FMT_FLTP;
    if (source == AV_SAMPLE_FMT_NONE) return taken.front();
    for (const AVSampleFormat twin : {source, av_get_planar_sample_fmt(source), av_get_packed_sample_fmt(source)}) {
        if (std::find(taken.begin(), taken.end(), twin) != taken.end()) return twin;
    }
    const int bytes = av_get_bytes_per_sample(source);
    for (const AVSampleFormat format : taken) {
        if (av_get_bytes_per_sample(format) >= bytes) return format;
    }
    return taken.front();
}

// The source's layout where the encoder takes it, else one it takes with as
// many channels, else the one with most channels up to the source's (a
// downmix), else its first. A layout the source does not state is the
// usual one for its channels.
AVChannelLayout fittingLayout(const AVCodec& encoder, const AVChannelLayout& source) {
    AVChannelLayout layout{};
    if (source.order == AV_CHANNEL_ORDER_NATIVE) {
        layout = source;
    } else {
        av_channel_layout_default(&layout, source.nb_channels);
    }
    if (encoder.ch_layouts == nullptr) return layout;
    const AVChannelLayout* sameCount = nullptr;
    const AVChannelLayout* fewer = nullptr;
    const AVChannelLayout* first = nullptr;
    for (const AVChannelLayout* listed = encoder.ch_layouts; listed->nb_channels != 0; ++listed) {
        if (listed->order != AV_CHANNEL_ORDER_NATIVE) continue;
        if (av_channel_layout_compare(listed, &layout) == 0) return layout;
        if (first == nullptr) first = listed;
        if (listed->nb_channels == layout.nb_channels && sameCount == nullptr) sameCount = listed;
        if (listed->nb_channels < layout.nb_channels && (fewer == nullptr || listed->nb_channels > fewer->nb_channels)) {
            fewer = listed;
        }
    }
    const AVChannelLayout* chosen = sameCount != nullptr ? sameCount : fewer != nullptr ? fewer : first;
    return chosen != nullptr ? *chosen : layout;
}

}  // namespace

bool isLossless(const AVCodec& encoder) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(encoder.id);
    return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSLESS) != 0 &&
           (descriptor->props & AV_CODEC_PROP_LOSSY) == 0;
}

std::string SoundChoice::description() const {
    if (encoder == nullptr) return "nothing";
    if (bitRate == 0) return std::string(encoder->name) + " (lossless)";
    return std::string(encoder->name) + " at " + std::to_string((bitRate + 500) / 1000) + " kb/s";
}

const AVCodec& soundEncoderFor(const AVOutputFormat& format, const OutputContainer& container, const std::string& url,
                               const StreamSettings& settings, const std::string& where) {
    if (settings.audioCodec) {
        const std::string& name = *settings.audioCodec;
        const std::string option = "--audio-codec " + escapedForMessage(name);
        const AVCodec* encoder = findSoundEncoder(name);
        if (encoder == nullptr) {
            throw UsageError(option + ": no such encoder here; for example " + knownSoundEncoders() +
                             " or copy (ffmpeg -encoders lists them all)");
        }
        if (encoder->type != AVMEDIA_TYPE_AUDIO) {
            throw UsageError(option + " is an encoder of " + libav::mediaTypeName(encoder->type) +
                             ", not of sound; for example " + knownSoundEncoders() + " or copy");
        }
        if (!containerKeeps(format, url, encoder->id)) {
            const std::string containers = extensionsKeeping({encoder->id});
            throw UsageError(where + ": a " + container.extension + " file cannot hold " + avcodec_get_name(encoder->id) +
                             " sound (" + encoder->name + ")" + (containers.empty() ? "" : "; " + containers + " can"));
        }
        return *encoder;
    }
    const bool bluray = av_match_ext(url.c_str(), "m2ts") != 0;
    std::vector<const char*> candidates;
    for (const UsualSound& usual : usualSounds()) {
        if (std::strcmp(usual.muxer, format.name) == 0 && usual.bluray == bluray) candidates = usual.encoders;
    }
    // Another of --format's containers: the sound libavformat writes it with
    // by default, else AAC.
    if (candidates.empty() && format.audio_codec != AV_CODEC_ID_NONE) {
        if (const AVCodec* encoder = avcodec_find_encoder(format.audio_codec)) candidates.push_back(encoder->name);
    }
    candidates.push_back("aac");
    for (const char* name : candidates) {
        const AVCodec* encoder = avcodec_find_encoder_by_name(name);
        if (encoder != nullptr && containerKeeps(format, url, encoder->id)) return *encoder;
    }
    throw UsageError(where + ": a " + container.extension +
                     " file cannot hold the film's sound as it is, and no encoder here makes a sound it holds; "
                     "choose one with --audio-codec, or another container (.mkv holds nearly every sound)");
}

SoundChoice fitSoundEncoder(const AVCodec& encoder, const AVCodecParameters& source, std::optional<std::int64_t> bitRate) {
    SoundChoice choice;
    if (source.sample_rate <= 0 || source.ch_layout.nb_channels <= 0) return choice;
    choice.encoder = &encoder;
    choice.sampleRate = fittingSampleRate(encoder, source.sample_rate);
    choice.sampleFormat = fittingSampleFormat(encoder, static_cast<AVSampleFormat>(source.format));
    choice.layout = fittingLayout(encoder, source.ch_layout);
    if (!isLossless(encoder)) {
        choice.bitRate = bitRate ? *bitRate : usualBitRate(encoder.id, choice.layout.nb_channels);
    }
    const AVSampleFormat packed = av_get_packed_sample_fmt(choice.sampleFormat);
    if (packed == AV_SAMPLE_FMT_S32) {
        const int bits = source.bits_per_raw_sample > 0 ? source.bits_per_raw_sample : source.bits_per_coded_sample;
        if (bits > 0 && bits <= 32) choice.bitsPerRawSample = bits;
    }
    return choice;
}

}  // namespace zidizaz::cli
