// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/media_reader.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include "cli/base/cli_error.h"
#include "cli/base/message_text.h"
#include "cli/media/stream_selection.h"

namespace zidizaz::cli {
namespace {

constexpr int kIoBufferBytes = 1 << 16;
// Detailed reports kept per call of takeDamageReports(); the rest are counted.
constexpr std::size_t kMaxDamageReports = 8;
constexpr int kMaxFailuresInARow = 1000;
// The libraries' own words quoted in a message, at most.
constexpr std::size_t kMaxLibraryWords = 200;
// The bytes a message on a file that is no video shows of its start.
constexpr std::size_t kFirstBytesShown = 16;
// The sizes of a transport stream's packets: 188 bytes, or 192 with the
// timecode of .m2ts files. A file whose size is a multiple of neither ends
// inside a packet.
constexpr std::int64_t kTransportPacketBytes = 188;
constexpr std::int64_t kTimecodedTransportPacketBytes = 192;

// Timestamps of damaged films can lie anywhere: their sums stop at the ends
// of the range instead of wrapping.
std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min() + 1;
}

// A step back over more frames than this is a stream that starts again,
// not a damaged timestamp or two.
constexpr std::int64_t kFramesBackToStartAgain = 8;

}  // namespace

int MediaReader::readBytes(void* opaque, std::uint8_t* data, int size) {
    auto& reader = *static_cast<MediaReader*>(opaque);
    const int got = reader.bytes_->read(data, size);
    // The first bytes are kept for the message on a file that is no video.
    if (got > 0 && reader.firstBytes_.size() < kFirstBytesShown) {
        const std::size_t count = std::min(kFirstBytesShown - reader.firstBytes_.size(), static_cast<std::size_t>(got));
        reader.firstBytes_.append(reinterpret_cast<const char*>(data), count);
    }
    return got == 0 ? AVERROR_EOF : got;
}

std::int64_t MediaReader::seekBytes(void* opaque, std::int64_t offset, int whence) {
    return static_cast<MediaReader*>(opaque)->bytes_->seekAsAsked(offset, whence);
}

namespace {

// A damaged picture may leave parts of its buffer unwritten, where the
// decoder could not conceal the damage; the buffer comes from a pool, so
// those parts would show whatever picture it held before, which depends on
// how many pictures were in flight downstream. Cleared first, they are the
// same in every run.
int clearedBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    const int status = avcodec_default_get_buffer2(context, frame, flags);
    if (status < 0) return status;
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane] != nullptr; ++plane) {
        std::memset(frame->buf[plane]->data, 0, frame->buf[plane]->size);
    }
    return 0;
}

int interruptRequested(void* opaque) { return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0; }

// Quotes the library's own words after ours, when it said something.
std::string withLibraryWords(std::string message, const libav::MessageMark& mark) {
    const std::string words = mark.since();
    if (!words.empty()) message += " (" + escapedForMessage(words, kMaxLibraryWords) + ")";
    return message;
}

}  // namespace

MediaReader::MediaReader(std::unique_ptr<MediaBytes> bytes, std::string name, const MediaReaderOptions& options)
    : bytes_(std::move(bytes)), name_(std::move(name)), options_(options), frameSize_(options.frameSize) {
    libav::keepLibraryMessages();
    libav::takeFileEndedEarly();
    libav::takeCorruptPacketReported();

    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) throw std::bad_alloc();
    io_.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, this, readBytes, nullptr,
                                 bytes_->seekable() ? seekBytes : nullptr));
    if (!io_) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    io_->seekable = bytes_->seekable() ? AVIO_SEEKABLE_NORMAL : 0;
    container_.reset(avformat_alloc_context());
    if (!container_) throw std::bad_alloc();
    container_->pb = io_.get();
    container_->flags |= AVFMT_FLAG_CUSTOM_IO;
    container_->interrupt_callback = AVIOInterruptCB{interruptRequested, &stopRequested_};

    const libav::MessageMark mark;
    // The name helps the probe only by its extension: a raw stream such as
    // .m2v has no signature of its own.
    const AVInputFormat* format = nullptr;
    int status = av_probe_input_buffer2(io_.get(), &format, name_.c_str(), nullptr, 0, 0);
    if (status < 0 || format == nullptr) {
        if (status == AVERROR_EXIT) throw CliError("interrupted while opening " + name_);
        if (status == AVERROR_EOF) throw CliError(name_ + " is empty: no video in it");
        if (status == AVERROR_INVALIDDATA || format == nullptr) {
            throw CliError(name_ + " is no video file: it starts with \"" + escapedForMessage(firstBytes_) +
                           "\", which is neither a YUV4MPEG2 stream nor a container FFmpeg's libraries can read");
        }
        throw CliError("cannot read " + name_ + ": " + libav::errorText(status));
    }
    AVFormatContext* opened = container_.release();
    // A failed open frees the context and leaves nullptr.
    status = avformat_open_input(&opened, name_.c_str(), format, nullptr);
    container_.reset(opened);
    if (status < 0) {
        if (status == AVERROR_EXIT) throw CliError("interrupted while opening " + name_);
        const std::string kind = format->long_name != nullptr ? format->long_name : format->name;
        // MP4 and MOV files written in one go keep their index at the end.
        const bool indexAtEnd = std::string(format->name).find("mp4") != std::string::npos;
        throw CliError(withLibraryWords(name_ + " is a " + kind + " file that cannot be read: " + libav::errorText(status) +
                                            (indexAtEnd ? "; a file cut short before its index, which comes at the "
                                                          "end, has no frame that can be found"
                                                        : ""),
                                        mark));
    }
    status = avformat_find_stream_info(container_.get(), nullptr);
    if (status < 0) throw CliError(withLibraryWords("cannot read the streams of " + name_ + ": " + libav::errorText(status), mark));

    if (options_.videoStream) {
        const int wanted = *options_.videoStream;
        if (wanted < 0 || static_cast<unsigned>(wanted) >= container_->nb_streams ||
            container_->streams[wanted]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
            const std::string videos = streamList(*container_, AVMEDIA_TYPE_VIDEO);
            throw UsageError("--video-stream " + std::to_string(wanted) + ": " + name_ + " has " +
                             streamSummary(*container_) +
                             (videos.empty() ? "; none is video" : "; the video streams are " + videos));
        }
        videoIndex_ = wanted;
    } else {
        for (unsigned i = 0; i < container_->nb_streams && videoIndex_ < 0; ++i) {
            const AVStream& stream = *container_->streams[i];
            // A cover picture is a video stream of one still frame, not the film.
            if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
                videoIndex_ = static_cast<int>(i);
            }
        }
        if (videoIndex_ < 0) {
            throw CliError(name_ + " holds no video to filter (" + streamSummary(*container_) + ")");
        }
    }

    AVStream& stream = *container_->streams[videoIndex_];
    const AVCodecParameters& parameters = *stream.codecpar;
    if (parameters.width > options_.maxSide || parameters.height > options_.maxSide ||
        std::int64_t{parameters.width} * parameters.height > options_.maxPixels) {
        throw CliError(name_ + ": the video is " + std::to_string(parameters.width) + "x" +
                       std::to_string(parameters.height) + ", larger than the " + std::to_string(options_.maxPixels) +
                       " pixels (" + std::to_string(options_.maxSide) + " a side) a frame may have");
    }
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (codec == nullptr) {
        throw CliError(name_ + ": stream " + std::to_string(videoIndex_) + " is " + avcodec_get_name(parameters.codec_id) +
                       " video, which FFmpeg's libraries here cannot decode");
    }
    openDecoder(*codec);
}

void MediaReader::openDecoder(const AVCodec& codec) {
    const libav::MessageMark mark;
    decoder_.reset(avcodec_alloc_context3(&codec));
    if (!decoder_) throw std::bad_alloc();
    const AVStream& stream = videoStream();
    int status = avcodec_parameters_to_context(decoder_.get(), stream.codecpar);
    if (status < 0) throw CliError("cannot set up the decoder of " + name_ + ": " + libav::errorText(status));
    decoder_->pkt_timebase = stream.time_base;
    // A whole film decodes to the same pictures however the decoder is
    // threaded, but how a damaged one is concealed depends on what the other
    // threads had done by then (slices decoded side by side, or the frames a
    // damaged one refers to): the pictures would change from run to run, from
    // machine to machine. So a decoder whose pictures refer to others works on
    // one thread, beside the filter's, and the pictures of a damaged film are
    // the same everywhere; one whose pictures stand alone (DV, MJPEG, FFV1,
    // ProRes), where damage stays where it is, takes as many as it likes.
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.id);
    const bool intraOnly = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
    decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    decoder_->thread_count = intraOnly ? 0 : 1;
    decoder_->max_pixels = options_.maxPixels;
    decoder_->get_buffer2 = clearedBuffer;
    status = avcodec_open2(decoder_.get(), &codec, nullptr);
    if (status < 0) {
        throw CliError(withLibraryWords("cannot open the " + std::string(codec.name) + " decoder for " + name_ + ": " +
                                            libav::errorText(status),
                                        mark));
    }
}

MediaReader::~MediaReader() = default;

double MediaReader::filmSeconds(std::int64_t pts) const {
    if (pts == AV_NOPTS_VALUE) return 0;
    const double start = container_->start_time != AV_NOPTS_VALUE ? static_cast<double>(container_->start_time) / AV_TIME_BASE : 0.0;
    return static_cast<double>(pts) * av_q2d(videoStream().time_base) - start;
}

std::optional<double> MediaReader::durationSeconds() const {
    if (container_->duration == AV_NOPTS_VALUE || container_->duration <= 0) return std::nullopt;
    return static_cast<double>(container_->duration) / AV_TIME_BASE;
}

std::int64_t MediaReader::nextFramePts() const {
    return lastPts_ == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : lastPts_ + lastDuration_;
}

std::string MediaReader::frameName(std::int64_t pts) const {
    const std::string time = libav::filmTime(filmSeconds(pts));
    return countedFromStart_ ? "frame " + std::to_string(framesDecoded_) + " (at " + time + ")" : "the frame at " + time;
}

void MediaReader::reportDamage(const std::string& what, std::int64_t pts) {
    ++damagedFrames_;
    if (damageReports_.size() >= kMaxDamageReports) return;
    damageReports_.push_back(frameName(pts) + " of " + name_ + ": " + what);
}

void MediaReader::checkSize(const AVFrame& frame) {
    const std::string size = std::to_string(frame.width) + "x" + std::to_string(frame.height);
    // The container's header was checked when the film was opened; a
    // stream may still carry pictures of other sizes than it says.
    if (frame.width <= 0 || frame.height <= 0 || frame.width > options_.maxSide || frame.height > options_.maxSide ||
        std::int64_t{frame.width} * frame.height > options_.maxPixels) {
        throw CliError(frameName(frame.pts) + " of " + name_ + " is " + size + ", " +
                       (frame.width <= 0 || frame.height <= 0
                            ? std::string("an empty picture")
                            : "larger than the " + std::to_string(options_.maxPixels) + " pixels (" +
                                  std::to_string(options_.maxSide) + " a side) a frame may have"));
    }
    if (!frameSize_) {
        frameSize_ = FrameSize{frame.width, frame.height};
        return;
    }
    if (frame.width != frameSize_->width || frame.height != frameSize_->height) {
        throw CliError(frameName(frame.pts) + " of " + name_ + " is " + size + " where the film began " +
                       std::to_string(frameSize_->width) + "x" + std::to_string(frameSize_->height) +
                       "; a film that changes its size cannot be filtered as one stream");
    }
}

std::vector<std::string> MediaReader::takeDamageReports() {
    std::vector<std::string> reports;
    reports.swap(damageReports_);
    return reports;
}

int MediaReader::readPacket(AVPacket& packet) {
    if (stopRequested_.load()) return AVERROR_EXIT;
    return av_read_frame(container_.get(), &packet);
}

void MediaReader::sendToDecoder(AVPacket* packet) {
    const libav::MessageMark mark;
    const int status = avcodec_send_packet(decoder_.get(), packet);
    if (status >= 0 || status == AVERROR_EOF) return;
    const std::int64_t pts = packet != nullptr && packet->pts != AV_NOPTS_VALUE ? packet->pts : nextFramePts();
    reportDamage(withLibraryWords("the decoder refused a packet: " + libav::errorText(status), mark), pts);
}

void MediaReader::markIfCut(AVPacket& packet, std::int64_t positionBefore) {
    const auto stream = static_cast<std::size_t>(packet.stream_index);
    if (parsed_.size() <= stream) parsed_.resize(stream + 1, false);
    if (av_stream_get_parser(container_->streams[stream]) != nullptr) parsed_[stream] = true;
    const bool reportedCorrupt = libav::takeCorruptPacketReported();
    // The input ran out while the demuxer read this packet: its bytes stop
    // where the file does, so it is cut short, whether the demuxer flags it
    // or not. A stream read through a parser has its last packet handed out
    // only once the input has ended (the parser is gone by then): that one
    // is cut only where the demuxer found what it was made of damaged.
    // The read of the packet took the file to its very end, in a container
    // whose files always have something after their last packet: an index
    // (NUT, AVI) or the size of the tag before (FLV). Other containers may
    // end with their last packet (a Matroska file written to a pipe, an MP4
    // with its index first); their demuxers tell a cut one themselves. (A
    // packet read ahead, while the streams were looked into on opening,
    // leaves the position where it was: a cut that early is not seen here.)
    const std::string format = container_->iformat->name;
    const bool endsAfterItsPackets = format == "nut" || format == "avi" || format == "flv";
    const std::int64_t size = bytes_->size();
    const std::int64_t position = avio_tell(io_.get());
    const bool atEnd = endsAfterItsPackets && size > 0 && position != positionBefore && position >= size;
    if (!atEnd || (parsed_[stream] && !reportedCorrupt)) return;
    packet.flags |= AV_PKT_FLAG_CORRUPT;
}

void MediaReader::finishReading(int status) {
    draining_ = true;
    // Only a stop asked for, or a wake descriptor, ends a read with AVERROR_EXIT.
    const bool stoppedByRequest = status == AVERROR_EXIT;
    if (stoppedByRequest) stopRequested_.store(true);
    std::int64_t cutAt = AV_NOPTS_VALUE;
    bool cut = false;
    if (held_) {
        // A corrupt packet with nothing after it: the file ends inside it.
        // Its picture is not whole; the frames before it are kept.
        cut = !stoppedByRequest;
        cutAt = held_->pts;
        held_.reset();
    }
    // An MP4 or MOV file written in one go lists its frames at its end,
    // after them: the demuxer then has to go back for them, which a pipe
    // cannot. (Nothing is cut: the file wants reading as a file.)
    const bool indexAfterFrames = std::string(container_->iformat->name).find("mp4") != std::string::npos;
    if (!stoppedByRequest && !bytes_->seekable() && indexAfterFrames && videoPacketsRead_ == 0) {
        throw CliError(name_ + " is an MP4 or QuickTime file with its index after its frames, which can be read "
                       "from a file but not from a pipe: name the file instead of piping it, or write it with its "
                       "index first (ffmpeg -movflags +faststart)");
    }
    if (!stoppedByRequest && status != AVERROR_EOF) {
        if (status != AVERROR_INVALIDDATA && status != AVERROR_EXIT) {
            throw CliError("cannot read " + name_ + ": " + libav::errorText(status));
        }
        // The demuxer gave up on what follows: the film ends here.
        cut = true;
    }
    if (libav::takeFileEndedEarly()) cut = !stoppedByRequest;
    for (const bool damaged : damagedLast_) cut = cut || (damaged && !stoppedByRequest);
    const std::int64_t size = bytes_->size();
    if (!stoppedByRequest && size > 0 && std::string(container_->iformat->name) == "mpegts" &&
        size % kTransportPacketBytes != 0 && size % kTimecodedTransportPacketBytes != 0) {
        cut = true;
    }
    // (The frames a header lists are no evidence: writers count ahead.)
    if (!stoppedByRequest && bytes_->shrank()) cut = true;
    if (cut) {
        truncationPts_ = cutAt;
        truncated_ = true;
    }
    sendToDecoder(nullptr);
}

MediaReader::Item MediaReader::next(AVFrame& frame, AVPacket& packet) {
    for (;;) {
        const libav::MessageMark mark;
        const int received = avcodec_receive_frame(decoder_.get(), &frame);
        if (received == 0) {
            const bool damaged = frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0;
            std::int64_t pts = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
            if (pts == AV_NOPTS_VALUE) {
                pts = lastPts_ == AV_NOPTS_VALUE ? 0 : nextFramePts();
            } else {
                pts = saturatingSum(pts, ptsOffset_);
            }
            // Encoders need the timestamps to rise. Where they start again
            // (streams joined end to end), the frames go on from the last
            // one, those after them by as much, so that the sound, which the
            // writer moves on alike, stays with them; a stream that repeats
            // one or steps back a frame or two has that frame moved on by one
            // tick.
            if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) {
                const std::int64_t step = saturatingSum(lastPts_, -pts);
                if (step / kFramesBackToStartAgain > lastDuration_) {
                    const std::int64_t next = saturatingSum(lastPts_, lastDuration_);
                    ptsOffset_ = saturatingSum(ptsOffset_, saturatingSum(next, -pts));
                    pts = next;
                } else {
                    pts = saturatingSum(lastPts_, 1);
                }
            }
            std::int64_t duration = frame.pkt_duration;
            if (duration <= 0) {
                const AVRational rate = av_guess_frame_rate(container_.get(), container_->streams[videoIndex_], nullptr);
                duration = rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), videoStream().time_base) : 1;
            }
            failuresInARow_ = 0;
            frame.pts = pts;
            checkSize(frame);
            if (damaged) reportDamage("decoded with errors, which the decoder concealed", pts);
            lastPts_ = pts;
            lastDuration_ = std::max<std::int64_t>(duration, 1);
            ++framesDecoded_;
            return Item::kFrame;
        }
        if (received == AVERROR_EOF) {
            if (truncated_ && truncation_.empty()) {
                const std::int64_t at = truncationPts_ != AV_NOPTS_VALUE ? truncationPts_ : nextFramePts();
                truncation_ = name_ + " ends inside frame " + std::to_string(framesDecoded_) + " (at " +
                              libav::filmTime(filmSeconds(at)) + ")";
            }
            return Item::kEnd;
        }
        if (received != AVERROR(EAGAIN)) {
            reportDamage(withLibraryWords("the decoder failed: " + libav::errorText(received), mark), nextFramePts());
            // A decoder that only fails from here on has nothing more to give.
            if (++failuresInARow_ > kMaxFailuresInARow) return Item::kEnd;
            if (draining_) continue;
        } else {
            failuresInARow_ = 0;
        }
        if (draining_) continue;

        const std::int64_t positionBefore = avio_tell(io_.get());
        const int status = readPacket(packet);
        if (status < 0) {
            finishReading(status);
            continue;
        }
        markIfCut(packet, positionBefore);
        if (packet.stream_index == videoIndex_) {
            ++videoPacketsRead_;
            if (!decodingVideo_) {
                held_.reset();
                av_packet_unref(&packet);
                continue;
            }
            if (held_) {
                // The damaged packet was not the last one: it is decoded as it came.
                reportDamage("a damaged packet, decoded as it came", held_->pts);
                sendToDecoder(held_.get());
                held_.reset();
            }
            if ((packet.flags & AV_PKT_FLAG_CORRUPT) != 0) {
                held_ = libav::allocatePacket();
                av_packet_move_ref(held_.get(), &packet);
                continue;
            }
            sendToDecoder(&packet);
            av_packet_unref(&packet);
            continue;
        }
        // A damaged packet that no whole one of its stream follows: the
        // file ends inside it.
        const auto stream = static_cast<std::size_t>(packet.stream_index);
        if (damagedLast_.size() <= stream) damagedLast_.resize(stream + 1, false);
        damagedLast_[stream] = (packet.flags & AV_PKT_FLAG_CORRUPT) != 0;
        if (!options_.otherStreams) {
            av_packet_unref(&packet);
            continue;
        }
        return Item::kPacket;
    }
}

std::vector<MediaReader::PacketPlace> MediaReader::indexVideoPackets() {
    std::vector<PacketPlace> places;
    libav::PacketPtr packet = libav::allocatePacket();
    bool lastDamaged = false;
    for (;;) {
        const std::int64_t positionBefore = avio_tell(io_.get());
        const int status = readPacket(*packet);
        if (status == AVERROR_EOF) break;
        if (status < 0) {
            // A damaged or cut-short end: the frames before it are the film.
            if (status == AVERROR_INVALIDDATA) break;
            throw CliError("cannot read " + name_ + ": " + libav::errorText(status));
        }
        markIfCut(*packet, positionBefore);
        if (packet->stream_index == videoIndex_) {
            PacketPlace place;
            place.pts = packet->pts;
            place.dts = packet->dts;
            place.position = packet->pos;
            place.duration = packet->duration;
            place.keyframe = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            place.discarded = (packet->flags & AV_PKT_FLAG_DISCARD) != 0;
            places.push_back(place);
            lastDamaged = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
        }
        av_packet_unref(packet.get());
    }
    // A damaged packet is decoded as it came, as next() does, unless it is
    // the last: then the file ends inside it, and its picture is not whole.
    if (lastDamaged) places.pop_back();
    return places;
}

bool MediaReader::seeksByBytes() const {
    const std::string format = container_->iformat->name;
    return (container_->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0 && (format == "mpegts" || format == "mpeg");
}

bool MediaReader::seekToByte(std::int64_t position) {
    const int status = av_seek_frame(container_.get(), videoIndex_, position, AVSEEK_FLAG_BYTE);
    if (status < 0) return false;
    return afterSeek();
}

bool MediaReader::afterSeek() {
    stopRequested_.store(false);
    countedFromStart_ = false;
    avcodec_flush_buffers(decoder_.get());
    draining_ = false;
    held_.reset();
    damagedLast_.clear();
    lastPts_ = AV_NOPTS_VALUE;
    ptsOffset_ = 0;
    truncated_ = false;
    truncation_.clear();
    return true;
}

bool MediaReader::seekBefore(std::int64_t pts) {
    stopRequested_.store(false);
    const int status = av_seek_frame(container_.get(), videoIndex_, pts, AVSEEK_FLAG_BACKWARD);
    if (status < 0) return false;
    return afterSeek();
}

}  // namespace zidizaz::cli
