// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/sound_encoder.h"

#include <algorithm>

#include "cli/base/cli_error.h"
#include "cli/base/message_text.h"
#include "cli/media/stream_selection.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

namespace zidizaz::cli {
namespace {

// A gap in the source's timestamps up to this long is left as it is: the
// rounding of a container's clock and the jitter of a broadcast's are
// below it, and so is what it shifts the sound by (as libswresample's own
// hard compensation waits for as much). One beyond it is sound that was
// lost, and is filled.
constexpr double kGapSeconds = 0.1;
// Beyond this a jump of the timestamps is a clock set anew, not a gap.
constexpr double kMostSilenceSeconds = 600;
// The samples of each frame an encoder of any frame size is given.
constexpr int kVariableFrameSamples = 4096;

// Adds what `mark.since()` returns to the message, in parentheses, and leaves the message as it is
// when that is empty. The callers make the mark ahead of the library calls they report on.
std::string withWords(std::string message, const libav::MessageMark& mark) {
    const std::string words = mark.since();
    return words.empty() ? message : message + " (" + escapedForMessage(words) + ")";
}

// Makes `frame` anew: `samples` samples of `format` at `rate` in `layout`,
// in a buffer of its own.
void allocateSamples(AVFrame& frame, int format, int rate, const AVChannelLayout& layout, int samples) {
    // The unref clears the frame's old fields, its layout among them, so `layout` must not be the
    // frame's own. The buffer is new each time because an encoder may still hold a reference to
    // the one sent before.
    av_frame_unref(&frame);
    frame.format = format;
    frame.sample_rate = rate;
    frame.nb_samples = samples;
    // The buffer is sized from the format, sample count and layout, so all three are set before it
    // is asked for.
    if (av_channel_layout_copy(&frame.ch_layout, &layout) < 0 || av_frame_get_buffer(&frame, 0) < 0) {
        throw std::bad_alloc();
    }
}

}  // namespace

// swr_free wants the address of a pointer, to null it; the parameter is a local copy and serves
// for that.
void SoundEncoder::ResamplerFree::operator()(SwrContext* context) const { swr_free(&context); }
void SoundEncoder::FifoFree::operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }

SoundEncoder::SoundEncoder(const AVStream& from, const SoundChoice& choice, bool globalHeader)
    : sourceTimeBase_(from.time_base) {
    const AVCodecParameters& source = *from.codecpar;
    name_ = "the " + streamName(from);

    const libav::MessageMark mark;
    const AVCodec* decoder = avcodec_find_decoder(source.codec_id);
    if (decoder == nullptr) throw CliError("FFmpeg's libraries here cannot decode " + name_);
    decoder_.reset(avcodec_alloc_context3(decoder));
    if (!decoder_) throw std::bad_alloc();
    int status = avcodec_parameters_to_context(decoder_.get(), &source);
    // Set after the parameters are copied and before the decoder is opened, so that it knows the
    // unit of the packets' timestamps.
    decoder_->pkt_timebase = from.time_base;
    if (status >= 0) status = avcodec_open2(decoder_.get(), decoder, nullptr);
    if (status < 0) throw CliError(withWords("cannot decode " + name_ + ": " + libav::errorText(status), mark));

    const AVCodec& codec = *choice.encoder;
    encoder_.reset(avcodec_alloc_context3(&codec));
    if (!encoder_) throw std::bad_alloc();
    AVCodecContext& encoder = *encoder_;
    encoder.sample_rate = choice.sampleRate;
    encoder.sample_fmt = choice.sampleFormat;
    status = av_channel_layout_copy(&encoder.ch_layout, &choice.layout);
    if (status < 0) throw std::bad_alloc();
    // One tick is one sample, which lets encodeWhole() use plain sample counts as timestamps.
    encoder.time_base = AVRational{1, choice.sampleRate};
    // Zero means that no rate was chosen, and the encoder's own default stands.
    if (choice.bitRate > 0) encoder.bit_rate = choice.bitRate;
    if (choice.bitsPerRawSample > 0) encoder.bits_per_raw_sample = choice.bitsPerRawSample;
    if (globalHeader) encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Named by --audio-codec, an experimental encoder is what was asked for.
    if ((codec.capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0) encoder.strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    status = avcodec_open2(&encoder, &codec, nullptr);
    if (status < 0) {
        throw CliError(withWords("cannot start the " + std::string(codec.name) + " encoder for " + name_ + ": " +
                                     libav::errorText(status),
                                 mark));
    }
    // The frame size is known only once the encoder is open. An encoder that reports none is
    // treated as one that takes any size.
    variableFrames_ = (codec.capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 || encoder.frame_size <= 0;
    smallLastFrame_ = (codec.capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    frameSamples_ = variableFrames_ ? kVariableFrameSamples : encoder.frame_size;

    // The FIFO holds samples already in the encoder's format, so it outlasts a change of the
    // converter. Its size here is only a start, as av_audio_fifo_write() enlarges it when needed.
    fifo_.reset(av_audio_fifo_alloc(encoder.sample_fmt, encoder.ch_layout.nb_channels, 2 * frameSamples_));
    if (!fifo_) throw std::bad_alloc();
    decoded_ = libav::allocateFrame();
    converted_ = libav::allocateFrame();
    whole_ = libav::allocateFrame();
    encoded_ = libav::allocatePacket();
}

// The layout may own memory and has no owning type, unlike the other libav members. It is still
// empty if the constructor throws, so nothing is lost when this does not run.
SoundEncoder::~SoundEncoder() { av_channel_layout_uninit(&inputLayout_); }

// Each call empties the decoder through receiveFrames() before it returns, so the decoder has room
// for the next packet. Whole frames are encoded on the way; a remainder may wait in the FIFO for
// later packets or for finish().
void SoundEncoder::send(const AVPacket& packet, const Put& put) {
    const int status = avcodec_send_packet(decoder_.get(), &packet);
    if (status == AVERROR(ENOMEM)) throw std::bad_alloc();
    // A packet refused is left out; the frames after it show the gap.
    if (status < 0 && status != AVERROR_EOF) ++damagedPackets_;
    receiveFrames(put);
}

// Empties the stages in the order the sound passes them: decoder, converter, FIFO, encoder.
// Another order would leave samples behind, since each stage still feeds the next. Call it once,
// after the last send(), as the decoder and encoder take nothing more once flushed.
void SoundEncoder::finish(const Put& put) {
    if (avcodec_send_packet(decoder_.get(), nullptr) >= 0) receiveFrames(put);
    // There is no converter when no frame was ever decoded.
    if (resampler_) convert(nullptr, put);
    encodeWhole(true, put);
    encode(nullptr, put);
}

// Takes frames until the decoder wants another packet (EAGAIN) or is fully flushed (EOF). A frame
// that fails to decode is counted with the refused packets, and the loop goes on to the next.
void SoundEncoder::receiveFrames(const Put& put) {
    for (;;) {
        const int status = avcodec_receive_frame(decoder_.get(), decoded_.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
        if (status == AVERROR(ENOMEM)) throw std::bad_alloc();
        if (status < 0) {
            ++damagedPackets_;
            continue;
        }
        take(*decoded_, put);
        av_frame_unref(decoded_.get());
    }
}

// Brings the layout to a comparable form, renews the converter if the input has changed, fills a
// gap before the frame, then converts it and encodes what is whole. The gap must be filled first,
// or the silence would follow the sound it should precede.
void SoundEncoder::take(AVFrame& decoded, const Put& put) {
    if (decoded.nb_samples <= 0 || decoded.sample_rate <= 0) return;
    // A layout the decoder does not state is the usual one for its channels.
    if (decoded.ch_layout.order != AV_CHANNEL_ORDER_NATIVE) {
        // The uninit zeroes the channel count too, so it is read beforehand.
        const int channels = decoded.ch_layout.nb_channels;
        av_channel_layout_uninit(&decoded.ch_layout);
        av_channel_layout_default(&decoded.ch_layout, channels);
    }
    const int rate = encoder_->sample_rate;
    if (!resampler_ || decoded.sample_rate != inputRate_ || decoded.format != inputFormat_ ||
        av_channel_layout_compare(&decoded.ch_layout, &inputLayout_) != 0) {
        if (resampler_) {
            // The old converter is flushed before startConversion() replaces it, or the samples it
            // holds back would be lost. They go into the same FIFO as the new converter's output,
            // so a frame can span the change.
            convert(nullptr, put);
            // Must come before startConversion() overwrites `inputRate_`, the rate `takenSince_`
            // is counted at. With 88200 samples taken at 44100 Hz and an encoder at 48000 Hz, this
            // adds 96000.
            placedBefore_ += av_rescale(takenSince_, rate, inputRate_);
            takenSince_ = 0;
        }
        startConversion(decoded);
    }
    const std::int64_t pts = decoded.best_effort_timestamp != AV_NOPTS_VALUE ? decoded.best_effort_timestamp : decoded.pts;
    if (pts != AV_NOPTS_VALUE) {
        const std::int64_t at = av_rescale_q(pts, sourceTimeBase_, AVRational{1, rate});
        if (!started_) {
            // Only the first frame sets the start, before any sample is encoded; without a
            // timestamp it leaves the start at 0.
            start_ = at;
        } else {
            // Where this frame should begin if nothing was lost. At 48000 Hz, with a start of 0
            // and 35280 samples taken at 44100 Hz, that is 38400. A frame at 48000 then leaves a
            // gap of 9600, above the limit of 4800, and fillGap() is given 8820 samples at the
            // input's rate. A negative gap fails the first test and is ignored.
            const std::int64_t expected = start_ + placedBefore_ + av_rescale(takenSince_, rate, inputRate_);
            const std::int64_t gap = at - expected;
            if (gap > static_cast<std::int64_t>(kGapSeconds * rate) &&
                gap <= static_cast<std::int64_t>(kMostSilenceSeconds * rate)) {
                fillGap(decoded, av_rescale(gap, inputRate_, rate), put);
            }
        }
    }
    started_ = true;
    convert(&decoded, put);
    takenSince_ += decoded.nb_samples;
    encodeWhole(false, put);
}

// Sends silence through the converter as if it had been decoded, in the format of `like`, which
// the converter must already be set up for. `samples` is at the input's rate: 110250 at 44100 Hz
// go as 44100, 44100 and 22050.
void SoundEncoder::fillGap(const AVFrame& like, std::int64_t samples, const Put& put) {
    libav::FramePtr silence = libav::allocateFrame();
    while (samples > 0) {
        // A second at a time, encoded as it goes.
        const int count = static_cast<int>(std::min<std::int64_t>(samples, like.sample_rate));
        allocateSamples(*silence, like.format, like.sample_rate, like.ch_layout, count);
        av_samples_set_silence(silence->extended_data, 0, count, like.ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(like.format));
        convert(silence.get(), put);
        // Counted as input taken, so that the next frame's expected place lies after the silence
        // and the gap is not filled twice.
        takenSince_ += count;
        samples -= count;
        encodeWhole(false, put);
    }
}

void SoundEncoder::startConversion(const AVFrame& frame) {
    SwrContext* context = nullptr;
    // (libswresample 4 reads the layouts through pointers it does not mark const.)
    int status = swr_alloc_set_opts2(&context, const_cast<AVChannelLayout*>(&encoder_->ch_layout), encoder_->sample_fmt,
                                     encoder_->sample_rate, const_cast<AVChannelLayout*>(&frame.ch_layout),
                                     static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    // Owned before the status is looked at, so a context that fails to initialise is freed as
    // well. This also destroys the previous converter.
    resampler_.reset(context);
    if (status >= 0) status = swr_init(context);
    if (status < 0) {
        char layout[64] = "";
        av_channel_layout_describe(&frame.ch_layout, layout, sizeof layout);
        const char* format = av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame.format));
        throw CliError("cannot convert " + name_ + " (" + std::to_string(frame.sample_rate) + " Hz, " +
                       (format != nullptr ? format : "unknown") + ", " + layout + ") for " + encoder_->codec->name +
                       ": " + libav::errorText(status));
    }
    inputRate_ = frame.sample_rate;
    inputFormat_ = frame.format;
    av_channel_layout_uninit(&inputLayout_);
    // A copy, because the frame's own layout goes when the frame is unreferenced.
    if (av_channel_layout_copy(&inputLayout_, &frame.ch_layout) < 0) throw std::bad_alloc();
}

// Converts one frame, or with null flushes the converter, and puts the result into the FIFO. For a
// frame the caller runs encodeWhole() afterwards; a flush runs it here after each round, without
// `last`, so a short remainder stays in the FIFO. The converter must exist.
void SoundEncoder::convert(const AVFrame* frame, const Put& put) {
    // Flushed, the converter gives what it holds back; it is asked until it
    // has nothing left.
    for (int round = 0; round < (frame == nullptr ? 8 : 1); ++round) {
        // The frame is left without a buffer, so that swr_convert_frame() allocates one large
        // enough for its output.
        av_frame_unref(converted_.get());
        converted_->format = encoder_->sample_fmt;
        converted_->sample_rate = encoder_->sample_rate;
        if (av_channel_layout_copy(&converted_->ch_layout, &encoder_->ch_layout) < 0) throw std::bad_alloc();
        const int status = swr_convert_frame(resampler_.get(), converted_.get(), frame);
        if (status < 0) throw CliError("cannot convert " + name_ + " for " + encoder_->codec->name + ": " + libav::errorText(status));
        const int samples = converted_->nb_samples;
        if (samples > 0 &&
            av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted_->extended_data), samples) < samples) {
            throw std::bad_alloc();
        }
        if (frame == nullptr && samples == 0) break;
        if (frame == nullptr) encodeWhole(false, put);
    }
}

// Cuts the FIFO into frames for the encoder. With frames of 1024 and 2500 samples held, two go out
// and 452 wait; with `last` these go as a short frame, or with 572 samples of silence where the
// encoder takes no short one. An encoder of any frame size gets whatever is held, at most 4096 at
// a time.
void SoundEncoder::encodeWhole(bool last, const Put& put) {
    const AVCodecContext& encoder = *encoder_;
    for (;;) {
        const int held = av_audio_fifo_size(fifo_.get());
        if (held == 0 || (held < frameSamples_ && !last && !variableFrames_)) return;
        const int count = std::min(held, frameSamples_);
        // An encoder of fixed frames that takes no short one gets the last
        // made up with silence.
        const int size = count < frameSamples_ && !variableFrames_ && !smallLastFrame_ ? frameSamples_ : count;
        allocateSamples(*whole_, encoder.sample_fmt, encoder.sample_rate, encoder.ch_layout, size);
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(whole_->extended_data), count) < count) {
            throw CliError("cannot take the samples of " + name_ + " for " + encoder.codec->name);
        }
        if (size > count) {
            av_samples_set_silence(whole_->extended_data, count, size - count, encoder.ch_layout.nb_channels,
                                   encoder.sample_fmt);
        }
        whole_->pts = start_ + encodedSamples_;
        // Counts the real samples and not the padding, which only the last frame can have.
        encodedSamples_ += count;
        encode(whole_.get(), put);
    }
}

// Sends one frame, or null to flush, then hands over each packet that is ready. Emptying the
// encoder every time keeps it ready for the next frame.
void SoundEncoder::encode(AVFrame* frame, const Put& put) {
    const libav::MessageMark mark;
    int status = avcodec_send_frame(encoder_.get(), frame);
    if (status < 0 && status != AVERROR_EOF) {
        throw CliError(withWords("cannot encode " + name_ + " with " + encoder_->codec->name + ": " +
                                     libav::errorText(status),
                                 mark));
    }
    for (;;) {
        status = avcodec_receive_packet(encoder_.get(), encoded_.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
        if (status < 0) {
            throw CliError(withWords("cannot encode " + name_ + " with " + encoder_->codec->name + ": " +
                                         libav::errorText(status),
                                     mark));
        }
        // The packet is reused and unreferenced after the call, so `put` must take what it needs
        // before it returns.
        put(*encoded_);
        av_packet_unref(encoded_.get());
    }
}

}  // namespace zidizaz::cli
