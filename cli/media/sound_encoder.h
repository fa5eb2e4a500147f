// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A sound stream encoded anew on its way into the output: its packets
// decoded (libavcodec), the samples converted to the rate, format and
// channel layout the encoder takes (libswresample), gathered into frames
// of the size it wants (an audio FIFO) and encoded, the last frame flushed
// at the end.
//
// The encoded sound starts where the source's first decoded samples do,
// and its timestamps run on sample by sample from there: a gap in the
// source (a capture that lost some sound) is filled with silence, so that
// the sound stays in step with the pictures; a clock that goes back (films
// joined end to end) is not followed, the sound plays on. A packet the
// decoder refuses is skipped, and the gap it leaves is filled in turn.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cli/media/libav.h"
#include "cli/media/sound_choice.h"

struct SwrContext;
struct AVAudioFifo;

namespace zidizaz::cli {

class SoundEncoder {
public:
    // Opens the decoder of `from` and the encoder `choice` describes, with
    // its setup in the container's header where `globalHeader` (the muxer
    // asks for it). Throws CliError when either refuses.
    SoundEncoder(const AVStream& from, const SoundChoice& choice, bool globalHeader);
    ~SoundEncoder();
    SoundEncoder(const SoundEncoder&) = delete;
    SoundEncoder& operator=(const SoundEncoder&) = delete;

    // The encoder, for the output stream's parameters; its time base is the
    // packets'.
    const AVCodecContext& encoder() const { return *encoder_; }

    // Each packet made is handed to `put`, its timestamps in the encoder's
    // time base.
    using Put = std::function<void(AVPacket&)>;
    // Decodes a packet of the source and encodes the frames it completes.
    void send(const AVPacket& packet, const Put& put);
    // Encodes what is left in the decoder, the converter and the encoder.
    void finish(const Put& put);

    // Packets the decoder refused, and the stream's name in messages
    // ("the audio stream 1 (mp2)").
    std::int64_t damagedPackets() const { return damagedPackets_; }
    const std::string& name() const { return name_; }

private:
    struct ResamplerFree {
        void operator()(SwrContext* context) const;
    };
    struct FifoFree {
        void operator()(AVAudioFifo* fifo) const;
    };

    void receiveFrames(const Put& put);
    void take(AVFrame& decoded, const Put& put);
    void fillGap(const AVFrame& like, std::int64_t samples, const Put& put);
    void convert(const AVFrame* frame, const Put& put);
    void startConversion(const AVFrame& frame);
    void encodeWhole(bool last, const Put& put);
    void encode(AVFrame* frame, const Put& put);

    std::string name_;  // "the audio stream 1 (pcm_s16le)", for messages
    AVRational sourceTimeBase_;
    libav::CodecContextPtr decoder_;
    libav::CodecContextPtr encoder_;
    std::unique_ptr<SwrContext, ResamplerFree> resampler_;
    std::unique_ptr<AVAudioFifo, FifoFree> fifo_;
    libav::FramePtr decoded_;
    libav::FramePtr converted_;
    libav::FramePtr whole_;
    libav::PacketPtr encoded_;
    int frameSamples_ = 0;    // the samples of each frame the encoder takes
    bool variableFrames_ = false;
    bool smallLastFrame_ = false;

    // The converter's input as it was set up for: a frame unlike it sets it up anew.
    int inputRate_ = 0;
    int inputFormat_ = -1;
    AVChannelLayout inputLayout_{};

    // Where the sound stands, in samples at the encoder's rate: where it
    // started, how far the input taken before the converter was last set
    // up reaches, the input samples taken since (at its rate), and the
    // samples encoded.
    bool started_ = false;
    std::int64_t start_ = 0;
    std::int64_t placedBefore_ = 0;
    std::int64_t takenSince_ = 0;
    std::int64_t encodedSamples_ = 0;
    std::int64_t damagedPackets_ = 0;
};

}  // namespace zidizaz::cli
