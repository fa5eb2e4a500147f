// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/encoder_choice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "cli/base/cli_error.h"
#include "cli/base/message_text.h"
#include "cli/media/container_holding.h"
#include "cli/media/planar_layout.h"
#include "cli/media/sound_choice.h"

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

// 1 when the container holds the codec, 0 when it does not, below 0 when
// its muxer keeps no list.
int holdsCodec(const AVOutputFormat& format, AVCodecID codec) {
    if (isProgramStream(format)) return programStreamHolds(format, codec) ? 1 : 0;
    return avformat_query_codec(&format, codec, FF_COMPLIANCE_NORMAL);
}

// The quantiser of MPEG-2 where the command chooses it for a program
// stream: the finest but one, which keeps the filtered pictures as they
// are to the eye, as libx264's CRF 18 does.
constexpr int kProgramStreamQuantiser = 2;

// MPEG-4 part 2 counts the ticks of a second in 16 bits.
constexpr int kMaxMpeg4TicksPerSecond = (1 << 16) - 1;

// "25", "23.976", "29.97".
std::string rateText(AVRational rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", av_q2d(rate));
    std::string shown = text;
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
    return shown;
}

// Sets `value` in the library's own parameters that the encoder's option
// `option` passes on ("key=value:key=value"), unless one of `names` (the
// parameter's spellings) is set there already.
void addLibraryParameter(AVDictionary*& options, const char* option, std::initializer_list<const char*> names,
                         const std::string& value) {
    AVDictionary* parameters = nullptr;
    if (const AVDictionaryEntry* given = av_dict_get(options, option, nullptr, 0)) {
        // (Checked to parse when the encoder was chosen.)
        av_dict_parse_string(&parameters, given->value, "=", ":", 0);
    }
    for (const char* name : names) {
        if (av_dict_get(parameters, name, nullptr, 0) != nullptr) {
            av_dict_free(&parameters);
            return;
        }
    }
    av_dict_set(&parameters, *names.begin(), value.c_str(), 0);
    char* text = nullptr;
    const int status = av_dict_get_string(parameters, &text, '=', ':');
    av_dict_free(&parameters);
    if (status < 0) throw std::bad_alloc();
    av_dict_set(&options, option, text, AV_DICT_DONT_STRDUP_VAL);
}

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
        if (codec == nullptr || holdsCodec(format, codec->id) != 1) continue;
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

bool containerHolds(const AVOutputFormat& format, AVCodecID codec) { return holdsCodec(format, codec) != 0; }

std::string defaultEncoderName(const AVOutputFormat& format) {
    return isProgramStream(format) ? "mpeg2video" : kDefaultEncoder;
}

AVRational encoderTimeBase(const AVCodec& encoder, AVRational streamTimeBase, AVRational frameRate,
                           const std::string& film) {
    const bool rateKnown = frameRate.num > 0 && frameRate.den > 0;
    if (encoder.supported_framerates != nullptr) {
        // MPEG-1 and MPEG-2: one frame, of a rate the stream can state.
        // Frames of a film whose rate varies keep their times to the
        // nearest frame of that rate (MediaWriter::retimedPts).
        for (const AVRational* rate = encoder.supported_framerates; rate->num != 0; ++rate) {
            if (rateKnown && av_cmp_q(*rate, frameRate) == 0) return av_inv_q(*rate);
        }
        const std::string name = encoder.name;
        throw UsageError(film + (rateKnown ? " runs at " + rateText(frameRate) + " frames a second, which "
                                           : " states no frame rate, and ") +
                         name + (rateKnown ? " cannot state" : " must state one") +
                         ": its video runs at one of a list of rates (24, 25, 30, 50 and 60, 23.976, 29.97 and "
                         "59.94 among them; ffmpeg -h encoder=" + name + " lists them all); written as .mkv or .mp4 "
                         "(H.264, the default there), the film keeps its rate");
    }
    if (encoder.id == AV_CODEC_ID_MPEG4 && streamTimeBase.den > kMaxMpeg4TicksPerSecond && rateKnown &&
        frameRate.num <= kMaxMpeg4TicksPerSecond) {
        return av_inv_q(frameRate);
    }
    return streamTimeBase;
}

libav::DictionaryPtr encoderOpeningOptions(const AVCodec& encoder, const EncoderSettings& settings) {
    const std::string name = encoder.name;
    AVDictionary* options = nullptr;
    // (Checked to parse when the encoder was chosen.)
    if (!settings.options.empty()) av_dict_parse_string(&options, settings.options.c_str(), "=", ":", 0);
    if (hasOption(encoder, "crf") && av_dict_get(options, "crf", nullptr, 0) == nullptr) {
        av_dict_set_int(&options, "crf", settings.crf.value_or(kDefaultCrf), 0);
    }
    if (hasOption(encoder, "preset") && av_dict_get(options, "preset", nullptr, 0) == nullptr &&
        (settings.preset || name == "libx264" || name == "libx265")) {
        av_dict_set(&options, "preset", settings.preset.value_or(kDefaultEncoderPreset).c_str(), 0);
    }
    // The encoder's thread_count bounds FFmpeg's own encoders and the
    // libraries it is passed on to (libx264's threads, libvpx's, libaom's);
    // libx265 and SVT-AV1 size their pools by their own parameters.
    if (settings.threads > 0 && name == "libx265") {
        addLibraryParameter(options, "x265-params", {"pools", "numa-pools"}, std::to_string(settings.threads));
    }
    if (settings.threads > 0 && name == "libsvtav1") {
        addLibraryParameter(options, "svtav1-params", {"lp"}, std::to_string(settings.threads));
    }
    // libx265 prints its settings and statistics on standard error itself;
    // under -q only its errors, which say why it refused.
    if (settings.quiet && name == "libx265") addLibraryParameter(options, "x265-params", {"log-level"}, "error");
    return libav::DictionaryPtr(options);
}

void quietenEncoderLibrary(const AVCodec& encoder) {
    // SVT-AV1 prints its settings on standard error itself, at the level
    // its environment variable SVT_LOG names (read when an encoder is
    // made; 1: errors only), and has no parameter for it. A level the user
    // set stays.
    if (std::strcmp(encoder.name, "libsvtav1") == 0) ::setenv("SVT_LOG", "1", 0);
}

// The extensions of the containers -o knows that hold every codec listed.
std::string containersHolding(const std::vector<AVCodecID>& codecs) {
    std::string list;
    for (const ContainerExtension& known : containerExtensions()) {
        const AVOutputFormat* format = av_guess_format(known.muxer, nullptr, nullptr);
        if (format == nullptr || std::string(known.muxer) == "yuv4mpegpipe") continue;
        bool holdsAll = true;
        for (const AVCodecID codec : codecs) holdsAll = holdsAll && holdsCodec(*format, codec) == 1;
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
        const std::string codec = settings.codecGiven ? settings.codec : defaultEncoderName(format);
        choice.encoder = findVideoEncoder(codec);
        if (choice.encoder == nullptr && !settings.codecGiven) {
            throw CliError("FFmpeg's libraries here have no " + codec + " encoder, which " + container.extension +
                           " files are written with (--codec chooses another)");
        }
        if (choice.encoder == nullptr) {
            throw UsageError("--codec " + settings.codec + ": no such encoder here; for example " +
                             availableEncoders() + " (ffmpeg -encoders lists them all)");
        }
        if (choice.encoder->type != AVMEDIA_TYPE_VIDEO) {
            throw UsageError("--codec " + settings.codec + " is an encoder of " +
                             libav::mediaTypeName(choice.encoder->type) + ", not of video; for example " +
                             availableEncoders());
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
        const bool rateGiven = av_dict_get(options.get(), "b", nullptr, 0) != nullptr ||
                               av_dict_get(options.get(), "global_quality", nullptr, 0) != nullptr ||
                               av_dict_get(options.get(), "qp", nullptr, 0) != nullptr ||
                               av_dict_get(options.get(), "crf", nullptr, 0) != nullptr;
        // MPEG-2 chosen for a program stream goes at a constant quantiser,
        // not at its encoder's 200 kb/s, which would make the film blockier
        // than it came.
        if (!settings.codecGiven && isProgramStream(format) && !rateGiven) choice.quantiser = kProgramStreamQuantiser;
        if (!hasOption(*choice.encoder, "crf") && !isLossless(*choice.encoder) && !rateGiven && choice.quantiser == 0) {
            choice.notices.push_back(choice.name + " has no constant-quality factor and encodes at its default rate of " +
                               std::to_string(trial->bit_rate / 1000) +
                               " kb/s; choose one with --encoder-options b=RATE (e.g. b=8M)");
        }
    }
    return choice;
}

}  // namespace zidizaz::cli
