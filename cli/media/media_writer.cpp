// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/media_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/base/cli_error.h"
#include "cli/media/container_holding.h"
#include "cli/media/descriptor_output.h"
#include "cli/media/encoder_choice.h"
#include "cli/media/field_order.h"
#include "cli/media/planar_layout.h"
#include "cli/media/sound_encoder.h"
#include "cli/media/stream_plan.h"
#include "cli/base/message_text.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace zidizaz::cli {
namespace {

// Packets of the other streams kept while the first video frame is awaited.
constexpr std::size_t kMaxWaitingPackets = 1 << 16;

// Luma alone, with or without alpha.
bool isGrey(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor != nullptr && descriptor->nb_components <= 2 &&
           (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)) == 0;
}

// `value` += `amount` (-=), unless the result would leave the 64-bit range
// (false, and `value` unchanged).
bool addWithoutOverflow(std::int64_t& value, std::int64_t amount) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(value, amount, &sum)) return false;
    value = sum;
    return true;
}

bool subtractWithoutOverflow(std::int64_t& value, std::int64_t amount) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(value, amount, &difference)) return false;
    value = difference;
    return true;
}

// The words the encoder or the muxer gave for a refusal, after ours:
// escaped, and whole, since the libraries' messages are kept to a line of
// libav::kMaxMessageBytes, as FFmpeg's own printing keeps them (a film that
// fills one with its bytes cannot flood the terminal).
std::string libraryWords(const std::string& words) {
    return words.empty() ? std::string() : " (" + escapedForMessage(words, words.size()) + ")";
}

}  // namespace

void dropStaleVideoTags(AVDictionary*& metadata) {
    for (const char* key : {"encoder", "BPS", "BPS-eng", "DURATION", "DURATION-eng", "NUMBER_OF_FRAMES",
                            "NUMBER_OF_FRAMES-eng", "NUMBER_OF_BYTES", "NUMBER_OF_BYTES-eng", "_STATISTICS_TAGS",
                            "_STATISTICS_TAGS-eng", "_STATISTICS_WRITING_APP", "_STATISTICS_WRITING_APP-eng",
                            "_STATISTICS_WRITING_DATE_UTC", "_STATISTICS_WRITING_DATE_UTC-eng", "variant_bitrate"}) {
        av_dict_set(&metadata, key, nullptr, 0);
    }
}

void copyFilmTags(const AVFormatContext& film, AVFormatContext& output) {
    av_dict_copy(&output.metadata, film.metadata, 0);
    // The writing program is the one writing now.
    av_dict_set(&output.metadata, "encoder", nullptr, 0);
    av_dict_set(&output.metadata, "encoding_tool", nullptr, 0);
    if (film.nb_chapters == 0) return;
    output.chapters = static_cast<AVChapter**>(av_calloc(film.nb_chapters, sizeof(AVChapter*)));
    if (output.chapters == nullptr) throw std::bad_alloc();
    for (unsigned i = 0; i < film.nb_chapters; ++i) {
        const AVChapter& from = *film.chapters[i];
        auto* to = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (to == nullptr) throw std::bad_alloc();
        output.chapters[output.nb_chapters++] = to;
        to->id = from.id;
        to->time_base = from.time_base;
        to->start = from.start;
        to->end = from.end;
        av_dict_copy(&to->metadata, from.metadata, 0);
    }
}

std::string filteredContainerExtension(const AVFormatContext& input, int videoIndex, const std::string& path) {
    const std::string extension = lowerCaseExtension(path);
    const AVOutputFormat* matroska = av_guess_format("matroska", nullptr, nullptr);
    if (matroska == nullptr) return ".mkv";
    for (const ContainerExtension& known : containerExtensions()) {
        if (extension != known.extension || std::string(known.muxer) == "yuv4mpegpipe") continue;
        const AVOutputFormat* format = av_guess_format(known.muxer, nullptr, nullptr);
        // What the command encodes the video as there without --codec (H.264,
        // or MPEG-2 for .mpg and .vob).
        const AVCodec* encoder =
            format != nullptr ? avcodec_find_encoder_by_name(defaultEncoderName(*format).c_str()) : nullptr;
        if (encoder == nullptr || !containerHolds(*format, encoder->id)) break;
        // The film's own container, where it keeps everything Matroska
        // would: a stream Matroska copies is copied, one it encodes is
        // encoded or copied, as the writer then does.
        const StreamSettings every;
        try {
            const StreamPlan own = planStreams(input, videoIndex, *format, OutputContainer{known.muxer, known.extension},
                                               path, every, path);
            const StreamPlan other = planStreams(input, videoIndex, *matroska, OutputContainer{"matroska", ".mkv"},
                                                 "film.mkv", every, path);
            for (std::size_t i = 0; i < own.fates.size(); ++i) {
                if ((other.fates[i] == StreamFate::kCopied && own.fates[i] != StreamFate::kCopied) ||
                    (other.fates[i] == StreamFate::kEncoded && own.fates[i] == StreamFate::kLeftOut)) {
                    return ".mkv";
                }
            }
        } catch (const CliError&) {
            return ".mkv";
        }
        return known.extension;
    }
    return ".mkv";
}

namespace {

// Whether the muxer keeps a time before 0 as it is: those that say so, and
// Matroska (WebM included), whose blocks are timed relative to their
// cluster, signed. MPEG transport streams and the like would wrap it.
bool holdsTimesBeforeZero(const AVOutputFormat& format) {
    const std::string name = format.name;
    return (format.flags & AVFMT_TS_NEGATIVE) != 0 || name == "matroska" || name == "webm";
}

}  // namespace

MediaWriter::MediaWriter(const AVFormatContext& input, int videoIndex, const AVCodecContext& decoder,
                         AVPixelFormat filteredFormat, const OutputContainer& container,
                         const EncoderSettings& settings, const StreamSettings& streams, const MediaTarget& target)
    : input_(input),
      videoIndex_(videoIndex),
      decoder_(decoder),
      container_(container),
      settings_(settings),
      target_(target),
      filteredFormat_(filteredFormat),
      encoderFormat_(filteredFormat) {
    libav::keepLibraryMessages();
    const AVOutputFormat* format = av_guess_format(container_.muxer.c_str(), nullptr, nullptr);
    if (format == nullptr) throw CliError("FFmpeg's libraries here cannot write " + container_.extension + " files");
    const std::string where = target_.name == "standard output" ? "standard output (" + container_.extension + ")"
                                                                 : target_.name;

    // The encoder, its pixel format and its options, checked first.
    EncoderChoice choice = chooseEncoder(*format, container_, settings_, filteredFormat_, where);
    encoder_ = choice.encoder;
    encoderName_ = choice.name;
    encoderFormat_ = choice.format;
    dropsAlpha_ = choice.dropsAlpha;
    quantiser_ = choice.quantiser;
    notices_ = std::move(choice.notices);
    if (!container_.isY4m()) {
        // A frame rate the encoder cannot state is refused now, not with the first frame.
        AVStream* video = input_.streams[videoIndex_];
        encoderTimeBase(*encoder_, video->time_base,
                        av_guess_frame_rate(const_cast<AVFormatContext*>(&input_), video, nullptr), input_.url);
        if (settings_.quiet) quietenEncoderLibrary(*encoder_);
    }

    planOtherStreams(*format, streams, where);

    // The output container and its streams, in the input's order.
    AVFormatContext* allocated = nullptr;
    int status = avformat_alloc_output_context2(&allocated, format, nullptr, target_.url.c_str());
    output_.reset(allocated);
    if (status < 0 || !output_) throw CliError("cannot set up the " + container_.extension + " writer: " + libav::errorText(status));
    io_ = std::make_unique<DescriptorOutput>(target_.fd, target_.seekable);
    output_->pb = &io_->context();
    output_->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (target_.filmTimes && holdsTimesBeforeZero(*format)) output_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;

    soundEncoders_.resize(input_.nb_streams);
    for (unsigned i = 0; i < input_.nb_streams; ++i) {
        const AVStream& from = *input_.streams[i];
        const StreamFate fate = plan_[i];
        if (fate == StreamFate::kLeftOut) continue;
        AVStream* to = avformat_new_stream(output_.get(), nullptr);
        if (to == nullptr) throw std::bad_alloc();
        outputIndex_[i] = to->index;
        to->disposition = from.disposition;
        av_dict_copy(&to->metadata, from.metadata, 0);
        if (fate == StreamFate::kFiltered) {
            dropStaleVideoTags(to->metadata);
            continue;
        }
        if (fate == StreamFate::kEncoded) {
            dropStaleVideoTags(to->metadata);
            auto& sound = soundEncoders_[i];
            sound = std::make_unique<SoundEncoder>(from, soundChoices_[i], (format->flags & AVFMT_GLOBALHEADER) != 0);
            status = avcodec_parameters_from_context(to->codecpar, &sound->encoder());
            if (status < 0) throw CliError("cannot describe stream " + std::to_string(i) + ": " + libav::errorText(status));
            to->time_base = sound->encoder().time_base;
            continue;
        }
        status = avcodec_parameters_copy(to->codecpar, from.codecpar);
        if (status < 0) throw CliError("cannot copy stream " + std::to_string(i) + ": " + libav::errorText(status));
        // The container chooses its own tag for the codec.
        to->codecpar->codec_tag = 0;
        to->time_base = from.time_base;
        to->avg_frame_rate = from.avg_frame_rate;
        to->r_frame_rate = from.r_frame_rate;
        to->sample_aspect_ratio = from.sample_aspect_ratio;
    }
    if (!container_.isY4m()) {
        copyFilmTags(input_, *output_);
        fitTransportStreamNames();
    }
    copiedTiming_.assign(output_->nb_streams, CopiedTiming{});
    encoded_ = libav::allocatePacket();
    withoutAlpha_ = libav::allocateFrame();
}

void MediaWriter::planOtherStreams(const AVOutputFormat& format, const StreamSettings& streams, const std::string& where) {
    StreamPlan plan = planStreams(input_, videoIndex_, format, container_, target_.url, streams, where);
    plan_ = std::move(plan.fates);
    soundChoices_ = std::move(plan.sound);
    for (std::string& notice : plan.notices) notices_.push_back(std::move(notice));
    outputIndex_.assign(input_.nb_streams, -1);
}

MediaWriter::~MediaWriter() = default;

void MediaWriter::checkWrite(int status, const char* what, const libav::MessageMark& mark) {
    if (status >= 0) return;
    const int writeErrno = io_->writeErrno();
    if (writeErrno == EPIPE) throw BrokenPipe(target_.name);
    if (writeErrno != 0) throw CliError("cannot write " + target_.name + ": " + std::strerror(writeErrno));
    // The muxer's own words say why it refused, where the error code alone
    // ("Invalid argument") does not.
    const std::string words = mark.saidOnThisThread();
    throw CliError(std::string("cannot ") + what + " " + target_.name + ": " + libav::errorText(status) +
                   libraryWords(words));
}

void MediaWriter::start(const AVFrame& first) {
    const AVStream& from = *input_.streams[videoIndex_];
    AVStream& to = *output_->streams[outputIndex_[videoIndex_]];
    encoderContext_.reset(avcodec_alloc_context3(encoder_));
    if (!encoderContext_) throw std::bad_alloc();
    AVCodecContext& encoder = *encoderContext_;

    AVRational rate = av_guess_frame_rate(const_cast<AVFormatContext*>(&input_), const_cast<AVStream*>(&from), nullptr);
    encoder.width = first.width;
    encoder.height = first.height;
    encoder.pix_fmt = encoderFormat_;
    encoder.framerate = rate;
    // YUV4MPEG2 states the frame rate by its time base; other containers
    // keep the input's timestamps, exactly where the encoder takes the
    // input's time base, else to the nearest of the encoder's ticks
    // (retimedPts).
    if (container_.isY4m()) {
        encoder.time_base = rate.num > 0 ? av_inv_q(rate) : from.time_base;
    } else {
        encoder.time_base = encoderTimeBase(*encoder_, from.time_base, rate, input_.url);
        retimed_ = encoder.time_base.num != from.time_base.num || encoder.time_base.den != from.time_base.den;
    }
    encoder.sample_aspect_ratio = first.sample_aspect_ratio.num > 0
                                      ? first.sample_aspect_ratio
                                      : av_guess_sample_aspect_ratio(const_cast<AVFormatContext*>(&input_),
                                                                     const_cast<AVStream*>(&from), nullptr);
    encoder.color_range = first.color_range != AVCOL_RANGE_UNSPECIFIED ? first.color_range : decoder_.color_range;
    encoder.color_primaries =
        first.color_primaries != AVCOL_PRI_UNSPECIFIED ? first.color_primaries : decoder_.color_primaries;
    encoder.color_trc = first.color_trc != AVCOL_TRC_UNSPECIFIED ? first.color_trc : decoder_.color_trc;
    encoder.colorspace = first.colorspace != AVCOL_SPC_UNSPECIFIED ? first.colorspace : decoder_.colorspace;
    encoder.chroma_sample_location = first.chroma_location != AVCHROMA_LOC_UNSPECIFIED ? first.chroma_location
                                                                                      : decoder_.chroma_sample_location;
    const AVFieldOrder fieldOrder = filmFieldOrder(decoder_.field_order, first);
    encoder.field_order = fieldOrder;
    if (fieldOrder != AV_FIELD_PROGRESSIVE && fieldOrder != AV_FIELD_UNKNOWN) {
        encoder.flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    }
    if ((output_->oformat->flags & AVFMT_GLOBALHEADER) != 0) encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // --threads N bounds the encoder too (0: as many as it likes); the
    // options may say otherwise.
    encoder.thread_count = settings_.threads;
    if (quantiser_ > 0) {
        encoder.flags |= AV_CODEC_FLAG_QSCALE;
        encoder.global_quality = quantiser_ * FF_QP2LAMBDA;
    }
    if (container_.isY4m()) output_->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;

    AVDictionary* options = encoderOpeningOptions(*encoder_, settings_).release();
    const libav::MessageMark mark;
    int status = avcodec_open2(&encoder, encoder_, &options);
    const AVDictionaryEntry* left = av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    const std::string leftKey = left != nullptr ? left->key : "";
    av_dict_free(&options);
    if (status < 0) {
        const std::string words = mark.since();
        throw CliError("cannot start the " + encoderName_ + " encoder: " + libav::errorText(status) +
                       libraryWords(words));
    }
    if (!leftKey.empty()) throw UsageError("--encoder-options: " + encoderName_ + " does not use '" + leftKey + "'");

    status = avcodec_parameters_from_context(to.codecpar, &encoder);
    if (status < 0) throw CliError("cannot describe the video stream: " + libav::errorText(status));
    to.time_base = encoder.time_base;
    to.avg_frame_rate = rate;
    to.r_frame_rate = from.r_frame_rate;
    to.sample_aspect_ratio = encoder.sample_aspect_ratio;

    AVDictionary* muxerOptions = nullptr;
    const std::string muxer = output_->oformat->name;
    if (!target_.seekable && (muxer == "mp4" || muxer == "mov" || muxer == "ipod" || muxer == "ismv")) {
        // With no going back for the index, the film is written in fragments.
        av_dict_set(&muxerOptions, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
    }
    const libav::MessageMark headerMark;
    status = avformat_write_header(output_.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    if (status < 0) {
        if (io_->writeErrno() != 0) checkWrite(status, "write", headerMark);
        const std::string words = headerMark.saidOnThisThread();
        throw CliError("cannot start " + target_.name + ": " + libav::errorText(status) + libraryWords(words));
    }
    started_ = true;
    for (libav::PacketPtr& packet : waiting_) writePacket(*packet);
    waiting_.clear();
}

AVFrame& MediaWriter::convertForEncoder(AVFrame& frame) {
    if (frame.format == encoderFormat_) return frame;
    const auto from = static_cast<AVPixelFormat>(frame.format);
    if (dropsAlpha_ && !libav::isOpaque(frame)) {
        throw CliError("frame " + std::to_string(framesWritten_) + " of " + std::string(input_.url) +
                       " has pixels that are not opaque, and " + encoderName_ + (container_.isY4m() ? " output" : "") +
                       " keeps no alpha plane; --codec ffv1 in .mkv (or libvpx-vp9 in .webm) keeps it");
    }
    if (encoderFormat_ == libav::formatWithoutAlpha(from)) {
        // The colour planes as they are, the alpha plane not looked at.
        av_frame_unref(withoutAlpha_.get());
        if (av_frame_ref(withoutAlpha_.get(), &frame) < 0) throw std::bad_alloc();
        withoutAlpha_->format = encoderFormat_;
        for (int plane = av_pix_fmt_count_planes(encoderFormat_); plane < AV_NUM_DATA_POINTERS; ++plane) {
            withoutAlpha_->data[plane] = nullptr;
            withoutAlpha_->linesize[plane] = 0;
        }
        return *withoutAlpha_;
    }
    if (!scale_) startConversion(frame);
    av_frame_unref(converted_.get());
    converted_->format = encoderFormat_;
    converted_->width = frame.width;
    converted_->height = frame.height;
    int status = av_frame_get_buffer(converted_.get(), 0);
    if (status < 0) throw std::bad_alloc();
    status = av_frame_copy_props(converted_.get(), &frame);
    if (status >= 0) status = sws_scale_frame(scale_.get(), converted_.get(), &frame);
    if (status < 0) throw CliError("cannot convert a frame for " + encoderName_ + ": " + libav::errorText(status));
    if (convertedRange_ != AVCOL_RANGE_UNSPECIFIED) converted_->color_range = convertedRange_;
    if (convertedMatrix_ != AVCOL_SPC_UNSPECIFIED) converted_->colorspace = convertedMatrix_;
    return *converted_;
}

void MediaWriter::startConversion(const AVFrame& first) {
    const auto from = static_cast<AVPixelFormat>(first.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(encoderFormat_);
    const bool rgbOut = descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    // libswscale takes every format but the yuvj ones and grey for limited
    // range unless told: the samples keep the range they have (a full-range
    // 4:2:2 film made 4:2:0 stays full range), and only a yuvj format makes
    // limited ones full. Grey it takes for full range whatever it is told:
    // where the range stays, both sides are told full, so that it changes
    // no sample.
    const AVColorRange tagged = first.color_range != AVCOL_RANGE_UNSPECIFIED ? first.color_range : decoder_.color_range;
    const bool fullIn = libav::isFullRange(from, tagged);
    const bool fullOut = libav::isFullRange(encoderFormat_, fullIn ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG);
    const bool greyKept = !rgbOut && fullIn == fullOut && (isGrey(from) || isGrey(encoderFormat_));
    scale_.reset(sws_alloc_context());
    if (!scale_) throw std::bad_alloc();
    SwsContext* context = scale_.get();
    const bool set = av_opt_set_int(context, "srcw", first.width, 0) >= 0 &&
                     av_opt_set_int(context, "srch", first.height, 0) >= 0 &&
                     av_opt_set_pixel_fmt(context, "src_format", from, 0) >= 0 &&
                     av_opt_set_int(context, "dstw", first.width, 0) >= 0 &&
                     av_opt_set_int(context, "dsth", first.height, 0) >= 0 &&
                     av_opt_set_pixel_fmt(context, "dst_format", encoderFormat_, 0) >= 0 &&
                     av_opt_set_int(context, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, 0) >= 0 &&
                     av_opt_set_int(context, "src_range", fullIn || greyKept ? 1 : 0, 0) >= 0 &&
                     av_opt_set_int(context, "dst_range", fullOut || greyKept ? 1 : 0, 0) >= 0;
    if (!set || sws_init_context(context, nullptr, nullptr) < 0) {
        throw CliError("cannot convert " + libav::pixelFormatName(from) + " to " + libav::pixelFormatName(encoderFormat_) +
                       " for " + encoderName_);
    }
    if (rgbOut) {
        // YUV made RGB by the matrix the film is tagged with (where it says
        // none, BT.709 above standard definition and BT.601 up to it, as RGB
        // is made YUV on the way in).
        AVColorSpace matrix = first.colorspace != AVCOL_SPC_UNSPECIFIED ? first.colorspace : decoder_.colorspace;
        if (matrix == AVCOL_SPC_UNSPECIFIED) matrix = first.height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
        sws_setColorspaceDetails(context, sws_getCoefficients(matrix), fullIn ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        convertedMatrix_ = AVCOL_SPC_RGB;
        convertedRange_ = AVCOL_RANGE_JPEG;
    } else if (fullOut) {
        // Said outright: yuv420p from yuvj422p is full range only by its tag.
        convertedRange_ = AVCOL_RANGE_JPEG;
    }
    converted_ = libav::allocateFrame();
}

namespace {

// The bytes a transport stream spends on a name: one more where it says
// that the name is UTF-8, not plain ASCII.
std::size_t transportNameBytes(const std::string& name) {
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    return name.size() + (ascii ? 0 : 1);
}

// The longest start of `name` that a transport stream spends at most
// `bytes` on, cut at a character's boundary.
std::string transportNameCutTo(const std::string& name, std::size_t bytes) {
    std::string cut = name;
    while (!cut.empty() && transportNameBytes(cut) > bytes) {
        cut.pop_back();
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
        if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0x80) != 0) cut.pop_back();
    }
    return cut;
}

}  // namespace

void MediaWriter::fitTransportStreamNames() {
    if (std::string(output_->oformat->name) != "mpegts") return;
    // A transport stream names its service and its provider together in
    // one descriptor of at most 255 bytes, three of them for its own fields
    // (the service is named by the title where no other name is given, the
    // provider by the muxer where none is). A service name too long for it
    // is cut to fit, at a character's boundary, rather than the film refused
    // or written with a descriptor that no reader can read.
    constexpr std::size_t kNamesBytes = 252;
    const char* serviceKey = av_dict_get(output_->metadata, "service_name", nullptr, 0) != nullptr ? "service_name" : "title";
    const AVDictionaryEntry* serviceEntry = av_dict_get(output_->metadata, serviceKey, nullptr, 0);
    const AVDictionaryEntry* providerEntry = av_dict_get(output_->metadata, "service_provider", nullptr, 0);
    std::string provider = providerEntry != nullptr ? providerEntry->value : "FFmpeg";
    const std::string service = serviceEntry != nullptr ? serviceEntry->value : "Service";
    if (transportNameBytes(provider) + transportNameBytes(service) <= kNamesBytes) return;
    if (transportNameBytes(provider) > kNamesBytes / 2) {
        notices_.push_back("the provider's name is " + std::to_string(provider.size()) +
                           " bytes long, more than a .ts file holds beside the service's: it is cut");
        provider = transportNameCutTo(provider, kNamesBytes / 2);
        av_dict_set(&output_->metadata, "service_provider", provider.c_str(), 0);
    }
    const std::string cut = transportNameCutTo(service, kNamesBytes - transportNameBytes(provider));
    if (cut.size() == service.size()) return;
    notices_.push_back(std::string("the ") + (serviceKey == std::string("title") ? "title" : "service name") + " is " +
                       std::to_string(service.size()) + " bytes long, more than a .ts file names its service by: " +
                       "it is cut to its first " + std::to_string(cut.size()));
    av_dict_set(&output_->metadata, "service_name", cut.c_str(), 0);
}

void MediaWriter::writeFrame(AVFrame& frame) {
    if (started_ && (frame.width != encoderContext_->width || frame.height != encoderContext_->height)) {
        throw CliError("frame " + std::to_string(framesWritten_) + " of " + std::string(input_.url) + " is " +
                       std::to_string(frame.width) + "x" + std::to_string(frame.height) + " where the film began " +
                       std::to_string(encoderContext_->width) + "x" + std::to_string(encoderContext_->height) +
                       "; a film that changes its size cannot be written as one stream");
    }
    AVFrame& shown = convertForEncoder(frame);
    // The encoder and the container take the colours as converted.
    if (!started_) start(shown);
    // The decoder's picture types are no orders for the encoder.
    shown.pict_type = AV_PICTURE_TYPE_NONE;
    if (container_.isY4m()) {
        shown.pts = ++lastY4mPts_;
    } else if (retimed_) {
        shown.pts = retimedPts(shown.pts);
    }
    encode(&shown);
    ++framesWritten_;
}

std::int64_t MediaWriter::retimedPts(std::int64_t pts) {
    const AVStream& from = *input_.streams[videoIndex_];
    if (firstPts_ == AV_NOPTS_VALUE) {
        // The first frame's time is ours to keep exactly, as an offset for
        // every packet, so that a film whose frames begin between two of the
        // encoder's ticks (a program stream's, half a second or so in) stays
        // in step with its sound; the encoder counts from 0.
        firstPts_ = pts != AV_NOPTS_VALUE ? pts : 0;
        firstPtsInOutput_ = av_rescale_q(firstPts_, from.time_base, output_->streams[outputIndex_[videoIndex_]]->time_base);
    }
    // Each frame to the nearest tick; where a frame of a film whose rate
    // varies would come no later than the one before, one tick after it
    // (the encoder takes no two frames at one time), and so a frame
    // without a time.
    std::int64_t ticks = lastRetimedPts_ == AV_NOPTS_VALUE ? 0 : lastRetimedPts_;
    // (Beyond any clock the encoder says what it makes of a repeated time.)
    if (lastRetimedPts_ != AV_NOPTS_VALUE) addWithoutOverflow(ticks, 1);
    std::int64_t since = pts;
    if (pts != AV_NOPTS_VALUE && subtractWithoutOverflow(since, firstPts_)) {
        ticks = std::max(ticks, av_rescale_q(since, from.time_base, encoderContext_->time_base));
    }
    lastRetimedPts_ = ticks;
    return ticks;
}

void MediaWriter::encode(AVFrame* frame) {
    const libav::MessageMark mark;
    int status = avcodec_send_frame(encoderContext_.get(), frame);
    if (status < 0 && status != AVERROR_EOF) {
        const std::string words = mark.since();
        throw CliError("cannot encode frame " + std::to_string(framesWritten_) + " with " + encoderName_ + ": " +
                       libav::errorText(status) + libraryWords(words));
    }
    AVStream& to = *output_->streams[outputIndex_[videoIndex_]];
    for (;;) {
        status = avcodec_receive_packet(encoderContext_.get(), encoded_.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
        if (status < 0) throw CliError("cannot encode with " + encoderName_ + ": " + libav::errorText(status));
        encoded_->stream_index = to.index;
        av_packet_rescale_ts(encoded_.get(), encoderContext_->time_base, to.time_base);
        if (retimed_) {
            if (encoded_->pts != AV_NOPTS_VALUE) addWithoutOverflow(encoded_->pts, firstPtsInOutput_);
            if (encoded_->dts != AV_NOPTS_VALUE) addWithoutOverflow(encoded_->dts, firstPtsInOutput_);
        }
        mux(*encoded_);
    }
}

void MediaWriter::writePacket(AVPacket& packet) {
    if (packet.stream_index < 0 || static_cast<unsigned>(packet.stream_index) >= outputIndex_.size()) return;
    const int index = outputIndex_[packet.stream_index];
    if (index < 0) return;
    if (!started_) {
        if (waiting_.size() >= kMaxWaitingPackets) {
            throw CliError(std::string(input_.url) + " gives no video frame in its first " +
                           std::to_string(kMaxWaitingPackets) + " packets of other streams; there is nothing to filter");
        }
        libav::PacketPtr copy(av_packet_clone(&packet));
        if (!copy) throw std::bad_alloc();
        waiting_.push_back(std::move(copy));
        return;
    }
    AVStream& to = *output_->streams[index];
    if (const std::unique_ptr<SoundEncoder>& sound = soundEncoders_[static_cast<std::size_t>(packet.stream_index)]) {
        sound->send(packet, [&](AVPacket& encoded) { muxEncodedSound(encoded, *sound, to); });
        return;
    }
    const AVStream& from = *input_.streams[packet.stream_index];
    av_packet_rescale_ts(&packet, from.time_base, to.time_base);
    keepRising(packet, to);
    packet.stream_index = index;
    packet.pos = -1;
    mux(packet);
}

void MediaWriter::keepRising(AVPacket& packet, const AVStream& to) {
    CopiedTiming& timing = copiedTiming_[static_cast<std::size_t>(to.index)];
    if (packet.dts == AV_NOPTS_VALUE) {
        if (packet.pts != AV_NOPTS_VALUE) addWithoutOverflow(packet.pts, timing.offset);
        return;
    }
    std::int64_t dts = packet.dts;
    if (!addWithoutOverflow(dts, timing.offset)) return;
    // The muxers take a repeated decoding time only where the container
    // allows it, and never one going back: films joined end to end start
    // their clock again. Such a packet, and every one after it, moves on to
    // follow the last one, so that the stream plays on without a gap.
    const AVMediaType type = to.codecpar->codec_type;
    const bool strictlyRising = (output_->oformat->flags & AVFMT_TS_NONSTRICT) == 0 &&
                                type != AVMEDIA_TYPE_SUBTITLE && type != AVMEDIA_TYPE_DATA;
    if (timing.lastDts != AV_NOPTS_VALUE && (dts < timing.lastDts || (dts == timing.lastDts && strictlyRising))) {
        std::int64_t next = timing.lastDts;
        std::int64_t offset = timing.offset;
        if (!addWithoutOverflow(next, std::max<std::int64_t>(timing.lastDuration, 1)) ||
            !addWithoutOverflow(offset, next) || !subtractWithoutOverflow(offset, dts)) {
            return;  // beyond any clock: the muxer says what it makes of it
        }
        timing.offset = offset;
        dts = next;
    }
    if (timing.offset != 0) {
        packet.dts = dts;
        if (packet.pts != AV_NOPTS_VALUE) addWithoutOverflow(packet.pts, timing.offset);
    }
    timing.lastDts = dts;
    timing.lastDuration = packet.duration;
}

void MediaWriter::muxEncodedSound(AVPacket& packet, const SoundEncoder& sound, const AVStream& to) {
    av_packet_rescale_ts(&packet, sound.encoder().time_base, to.time_base);
    packet.stream_index = to.index;
    mux(packet);
}

void MediaWriter::mux(AVPacket& packet) {
    const libav::MessageMark mark;
    checkWrite(av_interleaved_write_frame(output_.get(), &packet), "write", mark);
}

std::vector<std::string> MediaWriter::soundDamage() const {
    std::vector<std::string> warnings;
    for (const std::unique_ptr<SoundEncoder>& sound : soundEncoders_) {
        if (!sound || sound->damagedPackets() == 0) continue;
        const std::int64_t count = sound->damagedPackets();
        warnings.push_back(std::string(input_.url) + " is damaged: the decoder refused " + std::to_string(count) +
                           (count == 1 ? " packet of " : " packets of ") + sound->name() +
                           ", which is encoded anew; the gaps are filled with silence");
    }
    return warnings;
}

void MediaWriter::finish() {
    if (!started_ || finished_) return;
    encode(nullptr);
    for (std::size_t i = 0; i < soundEncoders_.size(); ++i) {
        if (SoundEncoder* sound = soundEncoders_[i].get()) {
            const AVStream& to = *output_->streams[outputIndex_[i]];
            sound->finish([&](AVPacket& encoded) { muxEncodedSound(encoded, *sound, to); });
        }
    }
    const libav::MessageMark mark;
    checkWrite(av_write_trailer(output_.get()), "finish", mark);
    avio_flush(&io_->context());
    if (io_->context().error < 0) checkWrite(io_->context().error, "write", mark);
    finished_ = true;
}

}  // namespace zidizaz::cli
