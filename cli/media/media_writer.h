// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Writes the filtered film through FFmpeg's libraries: the video encoded
// (--codec, default H.264 by libx264 at --crf 18, --encoder-preset medium,
// at the filtered frames' bit depth and chroma layout where the encoder
// takes them, or in the --pixel-format asked for), the other streams of the
// input as stream_plan.h decides (copied packet for packet with their
// timestamps where the container holds them, sound it does not encoded
// anew by a SoundEncoder, the rest left out), the attached files (fonts)
// where the container has a place for them, the chapters and the
// container's and streams' metadata copied, into the container chosen
// (output_container.h).
//
// Everything that can be checked before a frame is decoded is checked on
// construction: the encoder exists and is one of video, the container holds
// its codec, the streams --streams names are there, the sound encoders
// open, the options name options the encoder has, the pixel format asked
// for is one it takes. Frames converted for the
// encoder keep their colour range (a yuvj format makes it full) and matrix. An alpha plane the encoder cannot keep is left out, and a frame
// with a pixel that is not opaque stops the run. The encoder is opened and the header
// written with the first frame, which gives the colour description and the
// aspect; packets of the other streams that come before it wait.
//
// The copied packets keep their timestamps, except where a stream's clock
// goes back (films joined end to end): from there on they are moved to
// follow on from the packets before.
//
// Each frame keeps its timestamp (in the input stream's time base; a
// variable frame rate survives), except where the encoder takes no such
// time base (MPEG-1, MPEG-2, MPEG-4 from a program stream's 1/90000): there
// it counts frames of the film's rate, and the frames keep their times to
// the nearest frame, the first exactly; frame rate, sample aspect ratio, field
// order, colour range, matrix, primaries, transfer and chroma siting go to
// the encoder and the container.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/media/libav.h"
#include "cli/media/stream_plan.h"
#include "cli/run/encoder_settings.h"
#include "cli/run/output_container.h"
#include "cli/run/stream_settings.h"

namespace zidizaz::cli {

class DescriptorOutput;
class SoundEncoder;

// Where the container's bytes go: a descriptor, written in order, and
// seekable when it is a regular file (MP4 and MOV write their index at the
// end and go back for it; on a pipe they are written in fragments).
struct MediaTarget {
    int fd = -1;
    std::string name;  // for messages: the output's name
    std::string url;   // the file name the muxer may look at (.m2ts packets)
    bool seekable = false;
    // A part of a film (--range): its times are the film's, where the
    // container holds times before 0 too. (Otherwise a muxer that holds
    // none moves every stream on by the earliest, such as the sound's
    // priming before the first picture, and the part would no longer begin
    // at its frame's time: a join would find it out of step.)
    bool filmTimes = false;
};

class MediaWriter {
public:
    // `input` and its streams must outlive the writer. `filteredFormat` is
    // the pixel format the frames handed to writeFrame() are expected to
    // have. Throws UsageError for a choice that cannot work, CliError else.
    MediaWriter(const AVFormatContext& input, int videoIndex, const AVCodecContext& decoder,
                AVPixelFormat filteredFormat, const OutputContainer& container, const EncoderSettings& settings,
                const StreamSettings& streams, const MediaTarget& target);
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // One-line notices on what is converted for the encoder, to show once.
    const std::vector<std::string>& notices() const { return notices_; }
    // The encoder's name, for the summary.
    const std::string& encoderName() const { return encoderName_; }

    // Encodes a frame (its pts in the input video stream's time base).
    // Throws CliError, or BrokenPipe when the reader of a pipe went away.
    void writeFrame(AVFrame& frame);
    // Copies a packet of another stream of the input (or encodes its sound
    // anew); one of a stream left out is dropped.
    void writePacket(AVPacket& packet);
    // Drains the encoder and writes the container's trailer and index.
    void finish();

    std::int64_t framesWritten() const { return framesWritten_; }
    // Once finished: a warning on each sound stream encoded anew whose
    // decoder refused packets (the gaps they left filled with silence).
    std::vector<std::string> soundDamage() const;

private:
    // What becomes of the other streams (stream_plan.h), with the notices
    // on what is left out or encoded; throws UsageError for a choice that
    // cannot work.
    void planOtherStreams(const AVOutputFormat& format, const StreamSettings& streams, const std::string& where);
    void fitTransportStreamNames();
    void start(const AVFrame& first);
    void encode(AVFrame* frame);
    // A frame's pts in the encoder's ticks, where they are not the input's.
    std::int64_t retimedPts(std::int64_t pts);
    void mux(AVPacket& packet);
    // A packet of sound encoded anew, in the encoder's time base.
    void muxEncodedSound(AVPacket& packet, const SoundEncoder& sound, const AVStream& to);
    // Moves a copied packet's timestamps (in the output stream's time base)
    // on where its decoding time would go back, or repeat where the
    // container forbids that; a stream that rises is left as it is.
    void keepRising(AVPacket& packet, const AVStream& to);
    // Throws for a failed write: the system's error where our descriptor
    // refused, else the library's code with the words it gave since `mark`
    // (taken before the call that failed).
    void checkWrite(int status, const char* what, const libav::MessageMark& mark);
    AVFrame& convertForEncoder(AVFrame& frame);
    // Sets up the conversion of frames like `first` to the encoder's format.
    void startConversion(const AVFrame& first);

    const AVFormatContext& input_;
    int videoIndex_;
    const AVCodecContext& decoder_;
    OutputContainer container_;
    EncoderSettings settings_;
    MediaTarget target_;
    const AVCodec* encoder_ = nullptr;
    std::string encoderName_;
    AVPixelFormat filteredFormat_;
    AVPixelFormat encoderFormat_;
    std::vector<std::string> notices_;

    // The container writes through it: it goes first.
    std::unique_ptr<DescriptorOutput> io_;
    libav::OutputContainerPtr output_;
    libav::CodecContextPtr encoderContext_;
    std::vector<StreamFate> plan_;        // of each input stream
    std::vector<SoundChoice> soundChoices_;  // of each input stream whose sound is encoded
    std::vector<std::unique_ptr<SoundEncoder>> soundEncoders_;  // of each such stream; null for the others
    std::vector<int> outputIndex_;  // of each input stream; -1 when it is not written
    // Of each output stream that is copied: the last decoding time written
    // and its packet's duration, and how far its timestamps are moved on
    // since its clock went back.
    struct CopiedTiming {
        std::int64_t lastDts = AV_NOPTS_VALUE;
        std::int64_t lastDuration = 0;
        std::int64_t offset = 0;
    };
    std::vector<CopiedTiming> copiedTiming_;
    bool started_ = false;
    bool finished_ = false;
    std::vector<libav::PacketPtr> waiting_;  // copied packets before the header
    libav::PacketPtr encoded_;
    libav::ScaleContextPtr scale_;
    libav::FramePtr converted_;
    // The colour tags of the converted frames where they differ from the
    // filtered ones' (unspecified where they do not).
    AVColorRange convertedRange_ = AVCOL_RANGE_UNSPECIFIED;
    AVColorSpace convertedMatrix_ = AVCOL_SPC_UNSPECIFIED;
    // Where the encoder keeps no alpha: the frames go without it, each
    // checked to be opaque all over.
    bool dropsAlpha_ = false;
    libav::FramePtr withoutAlpha_;  // a frame's colour planes, as the format without alpha
    int quantiser_ = 0;  // EncoderChoice::quantiser
    // Where the encoder's time base is not the input's: the first frame's
    // time in the input's and the output's, and the last pts given.
    bool retimed_ = false;
    std::int64_t firstPts_ = AV_NOPTS_VALUE;
    std::int64_t firstPtsInOutput_ = 0;
    std::int64_t lastRetimedPts_ = AV_NOPTS_VALUE;
    std::int64_t framesWritten_ = 0;
    std::int64_t lastY4mPts_ = -1;
};

// Drops the statistics a muxer wrote for a stream (its duration, bit
// rate, frame and byte counts, the encoder's name), which a new encoding,
// or a video joined from parts, makes wrong.
void dropStaleVideoTags(AVDictionary*& metadata);

// The film's tags, less those naming the program that wrote it, and its
// chapters, for a film written from it (`output` has none yet).
void copyFilmTags(const AVFormatContext& film, AVFormatContext& output);

// The extension of the file the tuner's command line writes a film as: its
// own, where the command writes that container, it holds the video of the
// command's default encoder there (H.264, or MPEG-2 for .mpg and .vob) and
// keeps every stream as Matroska would (copied where Matroska copies it,
// kept where Matroska encodes it anew); else .mkv.
std::string filteredContainerExtension(const AVFormatContext& input, int videoIndex, const std::string& path);

}  // namespace zidizaz::cli
