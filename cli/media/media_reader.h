// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Reads a video file through FFmpeg's libraries: the container (any that
// libavformat knows) from a descriptor or from memory, the video stream
// chosen (the first, or --video-stream N) decoded (on the decoder's own
// threads where they cannot change its pictures: see openDecoder), and the
// packets of every other stream handed out as they come, for copying.
//
// Frames come out in the order they are shown, each with its timestamp in
// the stream's time base (frame->pts), counted from 0 as they are decoded:
// frame N is the N-th picture the decoder gives. A file that ends inside a
// packet (cut short) keeps the whole frames before it; a packet the decoder
// refuses or a frame it conceals errors in is reported, with the frame and
// the time in the film, and reading goes on. Only an unreadable container,
// a read error, or a picture of another size than the first or beyond the
// size limits, stops it (CliError): everything downstream (the filter's
// context, the encoder, the tuner's and the snapshot's planes) is set up
// for the first picture's size, so this is the one place that checks it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/media/media_bytes.h"
#include "cli/media/libav.h"

namespace zidizaz::cli {

// The size of a film's pictures. (A picture in another pixel format than
// the first is converted as the first would be: see MediaFrameFilter.)
struct FrameSize {
    int width = 0;
    int height = 0;
};

struct MediaReaderOptions {
    // The container's stream number of the video to filter (as ffprobe
    // numbers them); the first video stream without.
    std::optional<int> videoStream;
    // Whether the packets of the other streams are handed out; without,
    // they are still read, so that a film cut short in its sound is found
    // cut short as well.
    bool otherStreams = true;
    // The largest picture accepted, in pixels and on a side.
    std::int64_t maxPixels = std::int64_t{8192} * 8192;
    int maxSide = 16384;
    // The size every picture must have (a reader opened again on a film
    // whose first picture was seen before); without, the first picture
    // decoded sets it.
    std::optional<FrameSize> frameSize;
};

class MediaReader {
public:
    // Opens the container and the decoder. Throws CliError naming `name`
    // when the bytes are no container libavformat knows, hold no video, or
    // the chosen stream is none.
    MediaReader(std::unique_ptr<MediaBytes> bytes, std::string name, const MediaReaderOptions& options);
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    const AVFormatContext& container() const { return *container_; }
    const AVStream& videoStream() const { return *container_->streams[videoIndex_]; }
    int videoStreamIndex() const { return videoIndex_; }
    const AVCodecContext& decoder() const { return *decoder_; }
    // The pixel format the decoder says its pictures have, yuv420p where it
    // says none (the pictures, whatever they are, are then converted as
    // they come: see MediaFrameFilter).
    AVPixelFormat decodedFormat() const {
        return decoder_->pix_fmt != AV_PIX_FMT_NONE ? decoder_->pix_fmt : AV_PIX_FMT_YUV420P;
    }
    const std::string& name() const { return name_; }

    enum class Item { kFrame, kPacket, kEnd };
    // The next picture (into `frame`) or packet of another stream (into
    // `packet`), or the end. Throws CliError on a read error.
    Item next(AVFrame& frame, AVPacket& packet);

    // Descriptors that end a read waiting on a pipe when one becomes
    // readable (Ctrl-C, a cancelled run): the reading stops as requestStop() does.
    void setWakeDescriptors(std::vector<int> fds) { bytes_->setWakeDescriptors(std::move(fds)); }
    // From any thread: reading stops before the next packet; the frames
    // already in the decoder still come out, then kEnd.
    void requestStop() { stopRequested_.store(true); }
    bool stopped() const { return stopRequested_.load(); }
    // From here on the video stream's packets are read and dropped, not
    // decoded: for the packets of the other streams that lie beyond the
    // last frame wanted. (The pictures already in the decoder still come.)
    void stopDecodingVideo() { decodingVideo_ = false; }

    std::int64_t framesDecoded() const { return framesDecoded_; }
    // The size of the pictures: the first one's (or the one given in the
    // options); none before a picture was decoded.
    const std::optional<FrameSize>& frameSize() const { return frameSize_; }
    // Messages on damage met since the last call (a packet refused, a frame
    // decoded with errors), each naming the frame and the time in the film.
    std::vector<std::string> takeDamageReports();
    // Pictures the decoder refused or concealed errors in, so far.
    std::int64_t damagedFrames() const { return damagedFrames_; }
    // Once next() has given kEnd: how the input was cut short ("X ends
    // inside frame 28 (at 0:01.120)"), or "" when it was whole.
    const std::string& truncation() const { return truncation_; }

    // Seconds into the film of a timestamp of the video stream (from the
    // container's start).
    double filmSeconds(std::int64_t pts) const;
    // The container's duration in seconds, when it states one.
    std::optional<double> durationSeconds() const;

    // The video stream's packets as the container has them, read to the end
    // without decoding (the reader is spent afterwards): for an index of
    // the film's frames.
    struct PacketPlace {
        std::int64_t pts = AV_NOPTS_VALUE;
        std::int64_t dts = AV_NOPTS_VALUE;
        std::int64_t position = -1;  // byte offset in the file, -1 unknown
        std::int64_t duration = 0;   // in the stream's time base, 0 unknown
        bool keyframe = false;
        bool discarded = false;      // marked to be decoded but not shown
    };
    std::vector<PacketPlace> indexVideoPackets();
    // Where the reader may seek by byte offset rather than by timestamp (a
    // transport or program stream, which has no index of its own).
    bool seeksByBytes() const;
    // For random access (the tuner): reads on from the keyframe at or
    // before `pts` (the decoder is emptied first); false when the container
    // cannot seek there. Frames are counted on from where they were, and
    // messages name the frames by their time only. What comes after the
    // seek is the same whatever was read before only from a reader that has
    // read nothing yet: an emptied decoder keeps what it learnt from the
    // stream (parameter sets, pictures it concealed damage from), and a
    // demuxer what it held of packets cut off by the seek.
    bool seekBefore(std::int64_t pts);
    // The same to the byte offset of a keyframe's packet.
    bool seekToByte(std::int64_t position);

private:
    static int readBytes(void* opaque, std::uint8_t* data, int size);
    static std::int64_t seekBytes(void* opaque, std::int64_t offset, int whence);
    void openDecoder(const AVCodec& codec);
    int readPacket(AVPacket& packet);
    bool afterSeek();
    void sendToDecoder(AVPacket* packet);
    void reportDamage(const std::string& what, std::int64_t pts);
    std::string frameName(std::int64_t pts) const;
    void checkSize(const AVFrame& frame);
    void markIfCut(AVPacket& packet, std::int64_t positionBefore);
    void finishReading(int status);
    std::int64_t nextFramePts() const;

    std::unique_ptr<MediaBytes> bytes_;
    std::string name_;
    std::string firstBytes_;
    MediaReaderOptions options_;
    // The container reads through the I/O context: it goes first.
    libav::IoContextPtr io_;
    libav::InputContainerPtr container_;
    libav::CodecContextPtr decoder_;
    int videoIndex_ = -1;

    std::atomic<bool> stopRequested_{false};
    bool draining_ = false;           // the decoder has been told the end
    bool decodingVideo_ = true;
    libav::PacketPtr held_;           // a video packet marked corrupt, sent only if more follows
    std::vector<bool> damagedLast_;   // of each stream: whether its last packet was marked corrupt
    std::vector<bool> parsed_;        // of each stream: whether it was read through a parser
    std::int64_t videoPacketsRead_ = 0;
    std::int64_t framesDecoded_ = 0;
    bool countedFromStart_ = true;  // no seek since the start: frames are named by their number
    std::optional<FrameSize> frameSize_;
    std::int64_t lastPts_ = AV_NOPTS_VALUE;
    std::int64_t lastDuration_ = 0;
    std::int64_t ptsOffset_ = 0;      // added to the frames' own timestamps since they started again
    std::int64_t damagedFrames_ = 0;
    int failuresInARow_ = 0;
    std::vector<std::string> damageReports_;
    bool truncated_ = false;
    std::int64_t truncationPts_ = AV_NOPTS_VALUE;
    std::string truncation_;
};

}  // namespace zidizaz::cli
