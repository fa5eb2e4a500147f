// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/encoder_choice.h"

#include <algorithm>
#include <memory>

#include "cli/base/cli_error.h"
#include "cli/base/message_text.h"
#include "cli/media/planar_layout.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace zidizaz::cli {
namespace {

// The encoders named when a choice does not fit, in this order, where
// this build of the libraries has them.
constexpr const char* kWellKnownEncoders[] = {"libx264", "libx265", "libvpx-vp9", "libsvtav1", "libaom-av1",
                                             "ffv1",    "mpeg2video", "prores_ks"};

// What YUV4MPEG2 carries: grey and planar 4:2:0, 4:2:2 and 4:4:4 (4:1:1 at 8 bits).
constexpr const char* kY4mFormats[] = {
    "gray",        "gray9le",     "gray10le",    "gray12le",    "gray16le",    "yuv411p",     "yuv420p",
    "yuv422p",     "yuv444p",     "yuvj420p",    "yuvj422p",    "yuvj444p",    "yuv420p9le",  "yuv420p10le",
    "yuv420p12le", "yuv420p14le", "yuv420p16le", "yuv422p9le",  "yuv422p10le", "yuv422p12le", "yuv422p14le",
    "yuv422p16le", "yuv444p9le",  "yuv444p10le", "yuv444p12le", "yuv444p14le", "yuv444p16le"};

std::vector<AVPixelFormat> y4mPixelFormats() {
    std::vector<AVPixelFormat> formats;
    for (const char* name : kY4mFormats) {
        const AVPixelFormat format = av_get_pix_fmt(name);
        if (format != AV_PIX_FMT_NONE) formats.push_back(format);
    }
    return formats;
}

bool isOptionOf(const AVCodec& codec, const char* name) {
    const AVClass* common = avcodec_get_class();
    return hasOption(codec, name) || av_opt_find(&common, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

std::string encodersFitting(const AVOutputFormat& format) {
    std::string list;
    for (const char* name : kWellKnownEncoders) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec == nullptr || avformat_query_codec(&format, codec->id, FF_COMPLIANCE_NORMAL) != 1) continue;
        list += (list.empty() ? "" : ", ") + std::string(name);
    }
    return list;
}

const AVCodec* findVideoEncoder(const std::string& name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr) {
        // A codec's name ("h264", "hevc") stands for its first encoder.
        if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(name.c_str())) {
            codec = avcodec_find_encoder(descriptor->id);
        }
    }
    return codec;
}

std::string availableEncoders() {
    std::string list;
    for (const char* name : kWellKnownEncoders) {
        if (avcodec_find_encoder_by_name(name) != nullptr) list += (list.empty() ? "" : ", ") + std::string(name);
    }
    return list;
}

// The pixel formats named when --pixel-format names none, in this order,
// where the encoder takes them.
constexpr const char* kWellKnownPixelFormats[] = {"yuv420p",     "yuv422p",     "yuv444p", "yuv420p10le",
                                                  "yuv422p10le", "yuv444p10le", "gray"};

// "a, b and c".
std::string listed(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return list;
}

// Up to `count` of `accepted` (any format when it is empty), those that
// lose least of `format` first, as libavcodec ranks them.
std::vector<std::string> nearestFormats(std::vector<AVPixelFormat> accepted, AVPixelFormat format, std::size_t count) {
    std::vector<std::string> names;
    while (names.size() < count && !accepted.empty()) {
        accepted.push_back(AV_PIX_FMT_NONE);
        const AVPixelFormat best = avcodec_find_best_pix_fmt_of_list(accepted.data(), format, hasAlpha(format), nullptr);
        accepted.pop_back();
        if (best == AV_PIX_FMT_NONE) break;
        names.push_back(libav::pixelFormatName(best));
        accepted.erase(std::find(accepted.begin(), accepted.end(), best));
    }
    return names;
}

// The format --pixel-format `name` asks the encoder to be given, frames of
// `filtered` converted to it; `accepted` lists what the encoder takes (any
// format when it is empty). Throws UsageError for a name FFmpeg's libraries
// do not know or a format the encoder does not take, naming formats that
// would do, or one libswscale cannot write.
AVPixelFormat requestedPixelFormat(const std::string& name, const std::vector<AVPixelFormat>& accepted,
                                   const std::string& encoderName, AVPixelFormat filtered) {
    const std::string option = "--pixel-format " + escapedForMessage(name);
    const std::string encoderList = " (ffmpeg -h encoder=" + encoderName + " lists them all)";
    const AVPixelFormat format = av_get_pix_fmt(name.c_str());
    if (format == AV_PIX_FMT_NONE) {
        std::vector<std::string> known;
        for (const char* wellKnown : kWellKnownPixelFormats) {
            const AVPixelFormat candidate = av_get_pix_fmt(wellKnown);
            const bool taken = accepted.empty() || std::find(accepted.begin(), accepted.end(), candidate) != accepted.end();
            if (candidate != AV_PIX_FMT_NONE && taken && known.size() < 4) known.push_back(wellKnown);
        }
        if (known.empty()) known = nearestFormats(accepted, filtered, 4);
        throw UsageError(option + ": FFmpeg's libraries know no pixel format of that name; " + encoderName +
                         " takes " + listed(known) + (accepted.empty() ? ", for example" : " among others") +
                         (accepted.empty() ? " (ffmpeg -pix_fmts lists them all)" : encoderList));
    }
    if (!accepted.empty() && std::find(accepted.begin(), accepted.end(), format) == accepted.end()) {
        throw UsageError(option + ": " + encoderName + " takes no " + name + "; the nearest it takes are " +
                         listed(nearestFormats(accepted, format, 3)) + encoderList);
    }
    if (format != filtered && sws_isSupportedOutput(format) <= 0) {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        const bool surface = descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0;
        throw UsageError(option + ": libswscale cannot convert frames to " + name +
                         (surface ? ", a hardware surface" : "") + " (ffmpeg -pix_fmts marks with O those it can)");
    }
    return format;
}

}  // namespace

bool hasOption(const AVCodec& codec, const char* name) {
    if (codec.priv_class == nullptr) return false;
    const AVClass* privateClass = codec.priv_class;
    return av_opt_find(&privateClass, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

bool hasAlpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

std::string mediaTypeName(AVMediaType type) {
    const char* name = av_get_media_type_string(type);
    return name != nullptr ? name : "unknown";
}

// 1 when the container holds the codec, 0 when it does not; a muxer that
// keeps no list is taken at its word when the header is written.
bool containerHolds(const AVOutputFormat& format, AVCodecID codec) {
    return avformat_query_codec(&format, codec, FF_COMPLIANCE_NORMAL) != 0;
}

// The extensions of the containers -o knows that hold every codec listed.
std::string containersHolding(const std::vector<AVCodecID>& codecs) {
    std::string list;
    for (const ContainerExtension& known : containerExtensions()) {
        const AVOutputFormat* format = av_guess_format(known.muxer, nullptr, nullptr);
        if (format == nullptr || std::string(known.muxer) == "yuv4mpegpipe") continue;
        bool holdsAll = true;
        for (const AVCodecID codec : codecs) holdsAll = holdsAll && avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) == 1;
        if (holdsAll) list += (list.empty() ? "" : ", ") + std::string(known.extension);
    }
    return list;
}

std::vector<AVPixelFormat> encoderPixelFormats(const AVCodec& codec) {
    std::vector<AVPixelFormat> formats;
    for (const AVPixelFormat* format = codec.pix_fmts; format != nullptr && *format != AV_PIX_FMT_NONE; ++format) {
        formats.push_back(*format);
    }
    return formats;
}

EncoderChoice chooseEncoder(const AVOutputFormat& format, const OutputContainer& container,
                            const EncoderSettings& settings, AVPixelFormat filteredFormat, const std::string& where) {
    EncoderChoice choice;
    choice.format = filteredFormat;
    // The encoder, and whether the container holds what it makes.
    if (container.isY4m()) {
        if (settings.codecGiven || settings.crf || settings.preset || settings.pixelFormat ||
            !settings.options.empty()) {
            throw UsageError(std::string(firstEncoderOption(settings)) +
                             " does not apply to YUV4MPEG2 output, which carries the frames uncompressed; name "
                             "the output .mkv, .mp4 ... for an encoded film");
        }
        choice.encoder = avcodec_find_encoder(AV_CODEC_ID_WRAPPED_AVFRAME);
        choice.name = "YUV4MPEG2";
    } else {
        choice.encoder = findVideoEncoder(settings.codec);
        if (choice.encoder == nullptr) {
            throw UsageError("--codec " + settings.codec + ": no such encoder here; for example " +
                             availableEncoders() + " (ffmpeg -encoders lists them all)");
        }
        if (choice.encoder->type != AVMEDIA_TYPE_VIDEO) {
            throw UsageError("--codec " + settings.codec + " is an encoder of " + mediaTypeName(choice.encoder->type) +
                             ", not of video; for example " + availableEncoders());
        }
        choice.name = choice.encoder->name;
        if (!containerHolds(format, choice.encoder->id)) {
            const std::string containers = containersHolding({choice.encoder->id});
            const std::string encoders = encodersFitting(format);
            throw UsageError(where + ": a " + container.extension + " file cannot hold " +
                             avcodec_get_name(choice.encoder->id) + " video (" + choice.name + ")" +
                             (containers.empty() ? "" : "; " + containers + " can") +
                             (encoders.empty() ? "" : ", or choose --codec " + encoders));
        }
    }
    if (choice.encoder == nullptr) throw CliError("FFmpeg's libraries here have no encoder for " + container.extension);

    // The pixel format the encoder gets: the one asked for, converted to
    // without a word (an alpha plane it has no place for aside), or else the
    // filtered frames' own where the encoder takes it.
    const std::vector<AVPixelFormat> accepted = container.isY4m() ? y4mPixelFormats() : encoderPixelFormats(*choice.encoder);
    if (settings.pixelFormat) {
        choice.format = requestedPixelFormat(*settings.pixelFormat, accepted, choice.name, filteredFormat);
        if (hasAlpha(filteredFormat) && !hasAlpha(choice.format)) {
            choice.notices.push_back("--pixel-format " + *settings.pixelFormat +
                               " keeps no alpha plane: the frames go without it");
        }
    } else if (!accepted.empty() && std::find(accepted.begin(), accepted.end(), filteredFormat) == accepted.end()) {
        std::vector<AVPixelFormat> list = accepted;
        list.push_back(AV_PIX_FMT_NONE);
        choice.format = avcodec_find_best_pix_fmt_of_list(list.data(), filteredFormat, hasAlpha(filteredFormat), nullptr);
        if (choice.format == AV_PIX_FMT_NONE) choice.format = accepted.front();
        if (hasAlpha(filteredFormat) && !hasAlpha(choice.format)) {
            // Most pictures in a format with alpha (RGBA, GIF, palettes) are
            // opaque all over, and lose nothing without it: the alpha is
            // left out, and each frame checked (one pass over its alpha
            // samples, a small part of what its filtering costs).
            choice.dropsAlpha = true;
            const AVPixelFormat withoutAlpha = libav::formatWithoutAlpha(filteredFormat);
            if (std::find(accepted.begin(), accepted.end(), withoutAlpha) != accepted.end()) {
                choice.format = withoutAlpha;
            }
        }
        if (choice.dropsAlpha && choice.format == libav::formatWithoutAlpha(filteredFormat)) {
            choice.notices.push_back(choice.name + " keeps no alpha plane: the frames go without it, as " +
                               libav::pixelFormatName(choice.format) + ", while every pixel is opaque");
        } else {
            choice.notices.push_back(choice.name + " takes no " + libav::pixelFormatName(filteredFormat) +
                               ": the filtered frames are converted to " + libav::pixelFormatName(choice.format) +
                               " for it" + (choice.dropsAlpha ? ", without their alpha, while every pixel is opaque" : ""));
        }
    }

    // The encoder's options, checked now so that a mistyped one costs no decoding.
    if (!container.isY4m()) {
        AVDictionary* parsed = nullptr;
        if (!settings.options.empty() &&
            av_dict_parse_string(&parsed, settings.options.c_str(), "=", ":", 0) < 0) {
            av_dict_free(&parsed);
            throw UsageError("--encoder-options: '" + escapedForMessage(settings.options) +
                             "' is not KEY=VALUE:KEY=VALUE");
        }
        const libav::DictionaryPtr options(parsed);
        const AVDictionaryEntry* entry = nullptr;
        while ((entry = av_dict_get(options.get(), "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
            if (!isOptionOf(*choice.encoder, entry->key)) {
                throw UsageError("--encoder-options: " + choice.name + " has no option '" +
                                 escapedForMessage(entry->key) + "' (ffmpeg -h encoder=" + choice.name +
                                 " lists its options)");
            }
        }
        libav::CodecContextPtr trial(avcodec_alloc_context3(choice.encoder));
        if (!trial) throw std::bad_alloc();
        AVDictionary* copy = nullptr;
        av_dict_copy(&copy, options.get(), 0);
        const int status = av_opt_set_dict2(trial.get(), &copy, AV_OPT_SEARCH_CHILDREN);
        av_dict_free(&copy);
        if (status < 0) {
            throw UsageError("--encoder-options " + escapedForMessage(settings.options) + ": " + choice.name +
                             " refuses a value: " + libav::errorText(status));
        }
        if (settings.crf && !hasOption(*choice.encoder, "crf")) {
            throw UsageError("--crf: " + choice.name +
                             " has no constant-quality factor; set its rate with --encoder-options, e.g. b=8M");
        }
        if (settings.preset && !hasOption(*choice.encoder, "preset")) {
            throw UsageError("--encoder-preset: " + choice.name + " has no presets; its own options go in --encoder-options");
        }
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(choice.encoder->id);
        const bool lossless = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSLESS) != 0 &&
                              (descriptor->props & AV_CODEC_PROP_LOSSY) == 0;
        const bool rateGiven = av_dict_get(options.get(), "b", nullptr, 0) != nullptr ||
                               av_dict_get(options.get(), "global_quality", nullptr, 0) != nullptr ||
                               av_dict_get(options.get(), "qp", nullptr, 0) != nullptr ||
                               av_dict_get(options.get(), "crf", nullptr, 0) != nullptr;
        if (!hasOption(*choice.encoder, "crf") && !lossless && !rateGiven) {
            choice.notices.push_back(choice.name + " has no constant-quality factor and encodes at its default rate of " +
                               std::to_string(trial->bit_rate / 1000) +
                               " kb/s; choose one with --encoder-options b=RATE (e.g. b=8M)");
        }
    }
    return choice;
}

}  // namespace zidizaz::cli
