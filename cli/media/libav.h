// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The FFmpeg libraries as the command uses them: their headers, owning
// pointers for their objects, their error codes in words, and their own
// messages, which are kept (the last one, for our messages to quote) rather
// than printed between our lines.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zidizaz::cli::libav {

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ScaleContextFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// An I/O context over callbacks of our own, with the buffer it was given.
struct IoContextFree {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
// A demuxer's context, opened or only allocated.
struct InputContainerFree {
    void operator()(AVFormatContext* container) const { avformat_close_input(&container); }
};
struct DictionaryFree {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
// A muxer's context (its I/O context is ours and freed apart).
struct OutputContainerFree {
    void operator()(AVFormatContext* container) const { avformat_free_context(container); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryFree>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFree>;
using InputContainerPtr = std::unique_ptr<AVFormatContext, InputContainerFree>;
using OutputContainerPtr = std::unique_ptr<AVFormatContext, OutputContainerFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using ScaleContextPtr = std::unique_ptr<SwsContext, ScaleContextFree>;

// Each throws std::bad_alloc when the library has no memory left.
FramePtr allocateFrame();
PacketPtr allocatePacket();

// "Invalid data found when processing input" for AVERROR_INVALIDDATA.
std::string errorText(int code);

// The bytes of a message of the libraries kept, at most: a line as FFmpeg's
// own printing formats them (the component's name before it aside).
inline constexpr std::size_t kMaxMessageBytes = 1023;

// From the first call on, the libraries' messages no longer go to standard
// error: the last one of error level or above is kept for
// lastLibraryMessage(), and a demuxer's word that its file ends early is
// remembered for fileEndedEarly(). Fatal messages are still shown.
void keepLibraryMessages();
// Marks a point in the libraries' messages: since() gives the last error
// message given after it, without its line end ("" if none), for example
// the decoder's own words on a packet it refused.
class MessageMark {
public:
    MessageMark();
    std::string since() const;
    // What the libraries said since the mark on the thread that took it:
    // the last error, else the last warning ("" if neither). A muxer says
    // why it refuses a packet on the thread that called it, at either level,
    // while the demuxer and the decoder's threads may be saying other things.
    std::string saidOnThisThread() const;

private:
    std::uint64_t count_;
    std::uint64_t threadErrors_;
    std::uint64_t threadWarnings_;
};
// Whether a demuxer has said since the last call that its input ended inside
// what it was reading (a file cut short); clears the flag.
bool takeFileEndedEarly();
// Whether a demuxer reported a damaged packet since the last call.
bool takeCorruptPacketReported();

// A time in the film: "1:02.040", or "1:02:03.040" from an hour on.
std::string filmTime(double seconds);

// The name of a pixel format ("yuv420p"), or "unknown".
std::string pixelFormatName(AVPixelFormat format);
// The name of a kind of stream ("audio"), or "unknown".
std::string mediaTypeName(AVMediaType type);

}  // namespace zidizaz::cli::libav
