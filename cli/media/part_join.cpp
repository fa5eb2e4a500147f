// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/part_join.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>

#include "cli/base/cli_error.h"
#include "cli/io/output_file.h"
#include "cli/media/container_holding.h"
#include "cli/media/demuxed_file.h"
#include "cli/media/descriptor_output.h"
#include "cli/media/media_writer.h"
#include "cli/media/sound_encoder.h"
#include "cli/media/stream_plan.h"
#include "cli/media/stream_selection.h"
#include "cli/process/diagnostics.h"

namespace zidizaz::cli {
namespace {

// Joins separately encoded parts of a film's video into one stream and interleaves the film's
// other streams with it, copied or, for some sound, encoded anew. joinParts drives it in two
// readings: scanPart first collects each part's timestamps, the checks refuse parts that differ,
// overlap or leave gaps, and only then is the output opened and each part read again. PartVideo
// links the readings: the nth video packet of the second takes the nth entry of pts and dts. The
// film is read alongside the second reading, and its own video is only measured, to confirm that
// the parts cover it before the output is committed.
struct ParametersFree {
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
using ParametersPtr = std::unique_ptr<AVCodecParameters, ParametersFree>;

// What a part's video is, read through once before anything is written.
struct PartVideo {
    // Kept because joinParts opens the part a second time to copy its packets.
    std::string path;
    std::string name;  // as messages name it
    // Device and inode identify the file itself, so a part given twice is noticed even when a link
    // or another spelling of the path leads to it.
    dev_t device = 0;
    ino_t inode = 0;
    // An own copy: the part's container is closed when scanPart returns, and the parameters are
    // needed for checkFits and the output stream.
    ParametersPtr parameters;
    // checkFits demands the same time base of every part, so the later checks compare ticks of
    // different parts without converting them.
    AVRational timeBase{0, 1};
    AVRational frameRate{0, 1};
    std::vector<std::int64_t> pts;  // of each packet, in the order of decoding
    // Empty after scanPart. joinParts fills it through derivedDts once the largest reorderDelay of
    // all parts is known, and checkFollows needs it filled.
    std::vector<std::int64_t> dts;  // of each packet, as the joined film decodes them
    std::int64_t start = 0;         // the first frame's time, in timeBase
    // The largest time plus duration over all packets, not that of the packet decoded last, which
    // with B-frames may be shown before others.
    std::int64_t end = 0;           // the last frame's time and duration
    // In ticks of timeBase and never below 1, so it can be divided by.
    std::int64_t frameDuration = 1;
    // The frames the encoder held back for B-frames, as the order of the
    // packets shows them.
    std::size_t reorderDelay = 0;
    const char* containerName = "";  // libavformat's name of the part's container
    // Taken from the container's own decoding time, not from the derived dts. checkStartsWithFilm
    // uses it to explain a late start in a transport stream.
    bool muxedFromZero = false;      // its first packet decoded at 0
};

// Sums and differences of timestamps, which a damaged file can put
// anywhere: they stop at the ends of the range instead of wrapping.
std::int64_t plus(std::int64_t a, std::int64_t b) {
    // Addition can only overflow when both signs agree, so the sign of b alone tells which end was
    // passed: the maximum plus 1 stays the maximum, the minimum plus -1 the minimum.
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}
// Subtracting a negative number can only overflow upwards and a positive one only downwards, hence
// the test on b is the reverse of that in plus. For example, 0 minus the smallest value gives the
// largest.
std::int64_t minus(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// `frames` frames of `duration` ticks, at most the whole range.
std::int64_t framesBack(std::size_t frames, std::int64_t duration) {
    // Neither factor is negative here, so an overflow can only go past the upper end.
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(static_cast<std::int64_t>(frames), duration, &product)) return product;
    return std::numeric_limits<std::int64_t>::max();
}

std::string timeText(std::int64_t ticks, AVRational timeBase) { return libav::filmTime(ticks * av_q2d(timeBase)); }

// Rounds to the nearest whole frame: 83 ticks at 41 a frame read as "2 frames". The callers only
// report differences above half a frame, so the text never says 0 frames.
std::string framesText(std::int64_t ticks, std::int64_t frameDuration) {
    const auto frames = static_cast<long long>(std::llround(static_cast<double>(ticks) / static_cast<double>(frameDuration)));
    return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

std::string rationalText(AVRational value) { return std::to_string(value.num) + "/" + std::to_string(value.den); }

// The frames a packet order holds back: the least d for which the d-th
// earlier time in shown order can be the decoding time of every packet.
std::size_t reorderDelayOf(const std::vector<std::int64_t>& pts) {
    // order[rank] becomes the decoding position of the frame shown at that rank. A frame decoded
    // later than its rank needs that many frames of delay. With times 0, 160, 80, 40, 120 in
    // decoding order, order is 0, 3, 2, 4, 1: rank 1 is decoded at position 3, two late, rank 3
    // one late, so the delay is 2.
    std::vector<std::size_t> order(pts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so that frames with equal times keep their decoding order and do not add a delay of
    // their own.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return pts[a] < pts[b]; });
    std::size_t delay = 0;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        // The positions are unsigned: without this test, a frame decoded earlier than its rank
        // would wrap to a huge delay.
        if (order[rank] > rank) delay = std::max(delay, order[rank] - rank);
    }
    return delay;
}

// Decoding times for a part: the shown times in order, `delay` frames late,
// the first ones before the first frame a frame apart. The containers' own
// are not taken: Matroska keeps none, and an encoder given one frame holds
// none back, where the parts around it hold back two (an MP4 part of one
// frame decodes it at its own time, after the next part's first packet).
std::vector<std::int64_t> derivedDts(const PartVideo& part, std::size_t delay) {
    // Sorts a copy, since part.pts must stay in decoding order for the second reading.
    std::vector<std::int64_t> sorted = part.pts;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int64_t> dts(sorted.size());
    // With times 0, 160, 80, 40, 120, frames of 40 and a delay of 2, the result is -80, -40, 0,
    // 40, 80: rising, and no later than the shown time of any packet. That holds because the delay
    // passed in is at least the part's own. A part of one frame at 4000 gets 3920, while a part
    // before it that ends with a frame at 3960 decodes its last at 3880, so the seam still rises.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        dts[i] = i >= delay ? sorted[i - delay]
                            : minus(sorted[0], framesBack(delay - i, part.frameDuration));
    }
    return dts;
}

// The first reading of a part: goes through all its video packets and keeps their times, not their
// data. Throws if there is no video, if the first packet is no keyframe, if a packet has neither a
// shown nor a decoding time, or if there are no packets at all. Leaves dts empty.
PartVideo scanPart(const std::string& path) {
    DemuxedFile file(path);
    PartVideo part;
    part.path = path;
    part.name = file.name();
    struct stat status {};
    // Asks the open descriptor rather than the path, so the identity belongs to the very file that
    // is being read.
    if (::fstat(file.fd(), &status) == 0) {
        part.device = status.st_dev;
        part.inode = status.st_ino;
    }
    const int video = file.videoStreamIndex();
    if (video < 0) throw CliError(part.name + " holds no video to join (" + streamSummary(file.container()) + ")");
    const AVStream& stream = *file.container().streams[video];
    part.parameters.reset(avcodec_parameters_alloc());
    if (!part.parameters || avcodec_parameters_copy(part.parameters.get(), stream.codecpar) < 0) throw std::bad_alloc();
    part.timeBase = stream.time_base;
    part.containerName = file.container().iformat->name;
    part.frameRate = av_guess_frame_rate(const_cast<AVFormatContext*>(&file.container()), const_cast<AVStream*>(&stream),
                                         nullptr);
    file.readOnly(video);

    libav::PacketPtr packet = libav::allocatePacket();
    std::vector<std::int64_t> durations;
    while (file.next(*packet)) {
        if (packet->stream_index != video) continue;
        // Both this and the keyframe test look at the first video packet only, which is recognised
        // by pts still being empty. They must therefore stand before the push_back below.
        if (part.pts.empty()) part.muxedFromZero = packet->dts == 0;
        if (part.pts.empty() && (packet->flags & AV_PKT_FLAG_KEY) == 0) {
            throw CliError(part.name + " does not begin with a keyframe: a part is decoded from its own first "
                           "frame on, as the encoder of `zidizaz --range` starts it");
        }
        // A packet without a shown time is taken to be shown when it is decoded. The time chosen
        // here is also the one written to the output.
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts == AV_NOPTS_VALUE) {
            throw CliError(part.name + ": frame " + std::to_string(part.pts.size()) +
                           " has no timestamp; the parts must carry the film's times to be joined");
        }
        part.pts.push_back(pts);
        durations.push_back(packet->duration);
    }
    if (part.pts.empty()) throw CliError(part.name + " holds no frames of video");

    // The first and last packets in decoding order need not hold the earliest and latest shown
    // times, so all are searched.
    const auto [least, most] = std::minmax_element(part.pts.begin(), part.pts.end());
    part.start = *least;
    const std::int64_t frames = static_cast<std::int64_t>(part.pts.size());
    if (frames > 1) {
        // The average distance between shown frames evens out times the container has rounded: 24
        // frames from 0 to 959 ms give 959 / 23 = 41. A single frame has no distance to measure,
        // so its packet's duration is used, then the guessed frame rate, and failing both the
        // default of 1 stays.
        part.frameDuration = std::max<std::int64_t>(1, minus(*most, *least) / (frames - 1));
    } else if (durations[0] > 0) {
        part.frameDuration = durations[0];
    } else if (part.frameRate.num > 0 && part.frameRate.den > 0) {
        // One frame at the guessed rate, converted to ticks: 25/1 in a time base of 1/1000 gives
        // 40. The lower bound of 1 covers time bases coarser than a frame.
        part.frameDuration = std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(part.frameRate), part.timeBase));
    }
    part.end = part.start;
    for (std::size_t i = 0; i < part.pts.size(); ++i) {
        // A packet without a duration counts as one average frame long. The sum is capped by plus,
        // so a damaged time cannot wrap round to an early end.
        part.end = std::max(part.end, plus(part.pts[i], durations[i] > 0 ? durations[i] : part.frameDuration));
    }
    part.reorderDelay = reorderDelayOf(part.pts);
    return part;
}

// A part against the first: what its video must share to follow it in one stream.
void checkFits(const PartVideo& part, const PartVideo& first) {
    const AVCodecParameters& a = *part.parameters;
    const AVCodecParameters& b = *first.parameters;
    const std::string lead = part.name + " does not fit " + first.name + ": its video ";
    if (a.codec_id != b.codec_id) {
        throw CliError(lead + "is " + avcodec_get_name(a.codec_id) + " where that of " + first.name + " is " +
                       avcodec_get_name(b.codec_id));
    }
    if (a.width != b.width || a.height != b.height) {
        throw CliError(lead + "is " + std::to_string(a.width) + "x" + std::to_string(a.height) + " where that of " +
                       first.name + " is " + std::to_string(b.width) + "x" + std::to_string(b.height));
    }
    if (a.format != b.format) {
        throw CliError(lead + "has the pixel format " + libav::pixelFormatName(static_cast<AVPixelFormat>(a.format)) +
                       " where that of " + first.name + " has " + libav::pixelFormatName(static_cast<AVPixelFormat>(b.format)));
    }
    // The output stream has one time base for all parts, and the checks on order and seams compare
    // raw ticks, so 1/1000 and 1/90000 cannot be mixed even if the times would agree.
    if (av_cmp_q(part.timeBase, first.timeBase) != 0) {
        throw CliError(lead + "counts time in " + rationalText(part.timeBase) + " s where that of " + first.name + " counts in " +
                       rationalText(first.timeBase) + " s (were they written into other containers?)");
    }
    // The output stream carries a single codec header, that of the first part, and packets of
    // every part are decoded with it, so it must match byte for byte. Tested last, so that a
    // difference in size or pixel format gets its own, clearer message.
    if (a.extradata_size != b.extradata_size ||
        (a.extradata_size > 0 && std::memcmp(a.extradata, b.extradata, static_cast<std::size_t>(a.extradata_size)) != 0)) {
        throw CliError(lead + "was encoded with another setup (its " + avcodec_get_name(a.codec_id) +
                       " header is not that of " + first.name + "): encode the parts with the same options");
    }
}

// Half a frame, of the shorter of two parts' frames: what containers
// round times by (Matroska to the millisecond) is allowed.
std::int64_t allowedSlip(const PartVideo& a, const PartVideo& b) { return std::min(a.frameDuration, b.frameDuration) / 2; }

// A part against the one before it: it must come later in the film.
void checkOrder(const PartVideo& part, const PartVideo& before) {
    const AVRational tb = part.timeBase;
    const std::int64_t allowed = allowedSlip(part, before);
    // With frames of 40 ticks, 20 are allowed: after a part starting at 1000, one starting at 1010
    // or 900 is refused here, and one starting at 1040 passes.
    if (part.start <= plus(before.start, allowed)) {
        // The start is already known to be no more than the allowed slip later, so only the other
        // side needs testing: 1010 against 1000 is the same frame, 900 is out of order.
        const bool same = minus(before.start, part.start) <= allowed;
        throw CliError(part.name + " (" + timeText(part.start, tb) + " to " + timeText(part.end, tb) + ") comes after " +
                       before.name + " (" + timeText(before.start, tb) + " to " + timeText(before.end, tb) + ") but " +
                       (same ? "starts with the same frame: is one part given twice?"
                             : "starts before it: the parts are out of order; give them in the order of their times "
                               "(part*.mkv names them so where the numbers have their leading zeros)"));
    }
}

// A part against the one before it: it must start where that one ended.
void checkFollows(const PartVideo& part, const PartVideo& before, bool strictDts) {
    const AVRational tb = part.timeBase;
    const std::int64_t frame = std::min(part.frameDuration, before.frameDuration);
    const std::int64_t allowed = allowedSlip(part, before);
    // Positive for a hole, negative for an overlap. With frames of 40 and the earlier part ending
    // at 4000, a start at 4010 passes, one at 4080 is reported as 2 frames missing, and one at
    // 3920 as 2 frames of overlap.
    const std::int64_t gap = minus(part.start, before.end);
    if (gap > allowed) {
        throw CliError(framesText(gap, frame) + " missing between " + before.name + ", which ends at " +
                       timeText(before.end, tb) + ", and " + part.name + ", which starts at " + timeText(part.start, tb) +
                       ": is a part missing?");
    }
    if (gap < -allowed) {
        throw CliError(part.name + " starts at " + timeText(part.start, tb) + ", " + framesText(minus(0, gap), frame) +
                       " before " + before.name + " ends (" + timeText(before.end, tb) +
                       "): the parts overlap (were they made from the ranges of another count?)");
    }
    // The muxer needs decoding times that do not fall across the seam, and with strictDts not even
    // equal ones. Both vectors have entries: scanPart refuses a part without frames, and joinParts
    // fills dts before it calls this.
    if (part.dts.front() < before.dts.back() || (strictDts && part.dts.front() == before.dts.back())) {
        throw CliError(part.name + " decodes its first frame at " + timeText(part.dts.front(), tb) + ", no later than " +
                       before.name + " decodes its last (" + timeText(before.dts.back(), tb) +
                       "): its encoder held back more frames for B-frames than the one before; encode the parts "
                       "with the same options");
    }
}

// The film's video as its packets tell it: where its frames start and end.
struct FilmVideoSpan {
    // AV_NOPTS_VALUE means that no packet with a time has been added yet. joinParts relies on this
    // to skip the last checks when the film's video has no times.
    std::int64_t start = AV_NOPTS_VALUE;
    std::int64_t end = AV_NOPTS_VALUE;
    std::int64_t frameDuration = 1;

    void add(const AVPacket& packet) {
        const std::int64_t pts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (pts == AV_NOPTS_VALUE) return;
        start = start == AV_NOPTS_VALUE ? pts : std::min(start, pts);
        // frameDuration stands in for a missing packet duration, so the caller sets it before the
        // first packet is added.
        const std::int64_t last = plus(pts, packet.duration > 0 ? packet.duration : frameDuration);
        end = end == AV_NOPTS_VALUE ? last : std::max(end, last);
    }
};

// The first part must begin with the film's first frame, the last end with
// its last: else the joined film lacks frames, and says nothing of it.
// `start` and `end` in the parts' time base; `filmFrame`, the film's frame.
void checkStartsWithFilm(const PartVideo& first, std::int64_t start, std::int64_t filmFrame, const std::string& filmName) {
    // Called twice by joinParts: early with the start the film's container reports, and again at
    // the end with the start measured from the packets.
    const AVRational tb = first.timeBase;
    const std::int64_t frame = first.frameDuration;
    // Half of the longer frame, where the seams between parts allow only half of the shorter: the
    // two sides come from different files whose times may be rounded differently. With frames of
    // 40 and 42 ticks, 21 are allowed.
    const std::int64_t allowed = std::max(frame, filmFrame) / 2;
    if (minus(first.start, start) > allowed) {
        // A transport stream holds no time before 0: its muxer moves every
        // time of a part that starts the film on by the frames the encoder
        // holds back for B-frames, to decode its first frame at 0.
        const bool moved = first.muxedFromZero && std::string(first.containerName) == "mpegts";
        throw CliError("the first part, " + first.name + ", starts at " + timeText(first.start, tb) + ", " +
                       framesText(minus(first.start, start), frame) + " after the video of " + filmName +
                       " starts (" + timeText(start, tb) + "): " +
                       (moved ? "a transport stream holds no time before 0, and its muxer moved the times of this "
                                "part, which starts the film, on by the frames its encoder holds back for B-frames; "
                                "write the parts as .mkv"
                              : "the joined film would lack them; is the first part missing?"));
    }
    if (minus(start, first.start) > allowed) {
        throw CliError("the first part, " + first.name + ", starts at " + timeText(first.start, tb) +
                       ", before the video of " + filmName + " starts (" + timeText(start, tb) + "): is it a part of another film?");
    }
}

// The counterpart for the end. It can only run once the whole film has been read, since the end is
// measured from its packets.
void checkEndsWithFilm(const PartVideo& last, std::int64_t end, std::int64_t filmFrame, const std::string& filmName) {
    const AVRational tb = last.timeBase;
    const std::int64_t frame = last.frameDuration;
    const std::int64_t allowed = std::max(frame, filmFrame) / 2;
    if (minus(end, last.end) > allowed) {
        throw CliError("the last part, " + last.name + ", ends at " + timeText(last.end, tb) + ", " +
                       framesText(minus(end, last.end), frame) + " before the video of " + filmName + " ends (" +
                       timeText(end, tb) + "): the joined film would lack them; is the last part missing?");
    }
    if (minus(last.end, end) > allowed) {
        throw CliError("the last part, " + last.name + ", ends at " + timeText(last.end, tb) + ", after the video of " +
                       filmName + " ends (" + timeText(end, tb) + "): is it a part of another film?");
    }
}

// The output container over the output file's descriptor.
class JoinedOutput {
public:
    JoinedOutput(const AVOutputFormat& format, const std::string& url, int fd, std::string name)
        : name_(std::move(name)) {
        AVFormatContext* allocated = nullptr;
        const int status = avformat_alloc_output_context2(&allocated, &format, nullptr, url.c_str());
        // Handed to the owner before the status is looked at, so the context is freed if the next
        // line throws.
        output_.reset(allocated);
        if (status < 0 || !output_) throw CliError("cannot set up the writer of " + name_ + ": " + libav::errorText(status));
        struct stat file {};
        // The flag is true only for a regular file; for a pipe, or when fstat fails, it is false.
        io_ = std::make_unique<DescriptorOutput>(fd, ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode));
        output_->pb = &io_->context();
        // Tells libavformat that pb belongs to the caller, so that it does not close it itself.
        output_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }

    AVFormatContext& context() { return *output_; }

    // Turns a failed library call into an error. A failed write to the descriptor is reported
    // first, as its errno says more than the library's status. The mark must be made before the
    // call being checked, so that the words it collects belong to that call.
    void check(int status, const char* what, const libav::MessageMark& mark) const {
        if (status >= 0) return;
        if (io_->writeErrno() != 0) throw CliError("cannot write " + name_ + ": " + std::strerror(io_->writeErrno()));
        const std::string words = mark.saidOnThisThread();
        throw CliError(std::string("cannot ") + what + " " + name_ + ": " + libav::errorText(status) +
                       (words.empty() ? "" : " (" + words + ")"));
    }
    // The interleaving call takes over the packet's data and leaves the packet blank, so callers
    // must not read it afterwards. It may hold packets back until the other streams have caught
    // up.
    void write(AVPacket& packet) {
        const libav::MessageMark mark;
        check(av_interleaved_write_frame(output_.get(), &packet), "write", mark);
    }
    // A packet of sound encoded anew, in the encoder's time base.
    void writeSound(AVPacket& packet, const SoundEncoder& sound, const AVStream& to) {
        av_packet_rescale_ts(&packet, sound.encoder().time_base, to.time_base);
        packet.stream_index = to.index;
        write(packet);
    }
    void finish() {
        const libav::MessageMark mark;
        // The trailer also writes out the packets still held for interleaving, so a write error
        // may surface only here.
        check(av_write_trailer(output_.get()), "finish", mark);
        avio_flush(&io_->context());
        // avio_flush returns nothing; a failure while emptying the buffer shows only in the error
        // field.
        if (io_->context().error < 0) check(io_->context().error, "write", mark);
    }

private:
    std::string name_;
    // The container writes through it: it goes first.
    std::unique_ptr<DescriptorOutput> io_;
    libav::OutputContainerPtr output_;
};

// Whether a packet of the film is to be written before the part's next.
bool comesFirst(const AVPacket& film, AVRational filmTimeBase, std::int64_t partDts, AVRational partTimeBase) {
    // A film packet without any time is written at once, since nothing tells where it belongs. At
    // equal times the film's packet goes before the video: 48000 in 1/48000 equals 1000 in 1/1000,
    // so the result is true.
    const std::int64_t time = film.dts != AV_NOPTS_VALUE ? film.dts : film.pts;
    return time == AV_NOPTS_VALUE || av_compare_ts(time, filmTimeBase, partDts, partTimeBase) <= 0;
}

// Gives "a", "a and b" or "a, b and c", and an empty text for no names.
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

}  // namespace

// Needs at least one part, since parts.front() and parts.back() are used untested. Returns 0 on
// success; failures leave as exceptions, and up to the creation of OutputFile nothing has been
// written.
int joinParts(const PartJoinOptions& options) {
    libav::keepLibraryMessages();
    const AVOutputFormat* format = av_guess_format(options.container.muxer.c_str(), nullptr, nullptr);
    if (format == nullptr) throw CliError("FFmpeg's libraries here cannot write " + options.container.extension + " files");

    // Every part read through first, so that parts that do not fit are
    // refused before anything is written.
    std::vector<PartVideo> parts;
    for (const std::string& path : options.parts) {
        parts.push_back(scanPart(path));
        // Valid for this round only: the next push_back may move the elements.
        const PartVideo& part = parts.back();
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (parts[i].device == part.device && parts[i].inode == part.inode) {
                throw UsageError(part.name + " is given twice, as part " + std::to_string(i + 1) + " and part " +
                                 std::to_string(parts.size()));
            }
        }
        // Comparing with the first part is enough, since two parts equal to the first in these
        // properties are equal to each other.
        if (parts.size() > 1) checkFits(part, parts.front());
    }
    // The vector no longer grows from here on, so this reference holds until the end.
    const PartVideo& first = parts.front();
    const AVCodecID codec = first.parameters->codec_id;
    if (!containerKeeps(*format, options.output, codec)) {
        const std::string containers = extensionsKeeping({codec});
        throw UsageError(options.output + ": a " + options.container.extension + " file cannot hold the parts' " +
                         avcodec_get_name(codec) + " video" + (containers.empty() ? "" : " (" + containers + " can)"));
    }
    // Decoding times with the most frames any part holds back, the same for
    // every part, so that they rise across every seam.
    std::size_t delay = 0;
    for (const PartVideo& part : parts) delay = std::max(delay, part.reorderDelay);
    for (PartVideo& part : parts) part.dts = derivedDts(part, delay);
    // Formats without this flag demand decoding times that strictly rise; the others accept equal
    // neighbours.
    const bool strictDts = (format->flags & AVFMT_TS_NONSTRICT) == 0;
    // Out of order first: a part out of place also leaves a gap.
    for (std::size_t i = 1; i < parts.size(); ++i) checkOrder(parts[i], parts[i - 1]);

    DemuxedFile film(options.film);
    for (const PartVideo& part : parts) {
        struct stat status {};
        if (::fstat(film.fd(), &status) == 0 && status.st_dev == part.device && status.st_ino == part.inode) {
            throw UsageError(part.name + " is the film itself (--streams-from " + film.name() + "), not a part of it");
        }
    }
    const int filmVideo = film.videoStreamIndex();
    if (filmVideo < 0) {
        throw CliError(film.name() + " holds no video (" + streamSummary(film.container()) +
                       "); --streams-from names the film the parts were filtered from");
    }
    const AVStream& filmVideoStream = *film.container().streams[filmVideo];
    // Stays 1 if no frame rate can be guessed; the allowed slip then comes from the parts' own
    // frame duration.
    std::int64_t filmFrame = 1;  // in the film's time base
    const AVRational filmRate = av_guess_frame_rate(const_cast<AVFormatContext*>(&film.container()),
                                                    const_cast<AVStream*>(&filmVideoStream), nullptr);
    if (filmRate.num > 0 && filmRate.den > 0) {
        // At 24000/1001 frames a second in a time base of 1/1000 this is 41.7, rounded to 42.
        filmFrame = std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(filmRate), filmVideoStream.time_base));
    }
    const std::int64_t filmFrameInParts = av_rescale_q(filmFrame, filmVideoStream.time_base, first.timeBase);
    // Where the film starts, as its first packets say: a missing first part
    // is named before the parts' seams are looked at.
    if (filmVideoStream.start_time != AV_NOPTS_VALUE) {
        checkStartsWithFilm(first, av_rescale_q(filmVideoStream.start_time, filmVideoStream.time_base, first.timeBase),
                            filmFrameInParts, film.name());
    }
    for (std::size_t i = 1; i < parts.size(); ++i) checkFollows(parts[i], parts[i - 1], strictDts);

    // The output may be none of the inputs.
    struct stat target {};
    // Has to come before OutputFile is given the path. An output that does not exist yet makes
    // stat fail and cannot be an input.
    if (::stat(options.output.c_str(), &target) == 0) {
        for (const PartVideo& part : parts) {
            if (target.st_dev == part.device && target.st_ino == part.inode) {
                throw UsageError("output " + options.output + " is the part " + part.name +
                                 ": writing it would destroy the part");
            }
        }
    }
    OutputFile outputFile(options.output, film.fd());
    JoinedOutput output(*format, options.output, outputFile.fd(), outputFile.name());
    AVFormatContext& out = output.context();

    const StreamPlan plan = planStreams(film.container(), filmVideo, *format, options.container, options.output,
                                        StreamSettings{}, outputFile.name());
    if (!options.quiet) {
        for (const std::string& notice : plan.notices) writeToStderr("zidizaz: " + notice + "\n");
    }
    const AVFormatContext& source = film.container();
    // Both vectors are indexed by the film's stream number: -1 marks a stream that is left out,
    // and a null encoder one that is not encoded anew.
    std::vector<int> outputIndex(source.nb_streams, -1);
    std::vector<std::unique_ptr<SoundEncoder>> soundEncoders(source.nb_streams);
    std::vector<std::string> taken;
    for (unsigned i = 0; i < source.nb_streams; ++i) {
        const AVStream& from = *source.streams[i];
        const StreamFate fate = plan.fates[i];
        if (fate == StreamFate::kLeftOut) continue;
        AVStream* to = avformat_new_stream(&out, nullptr);
        if (to == nullptr) throw std::bad_alloc();
        outputIndex[i] = to->index;
        to->disposition = from.disposition;
        av_dict_copy(&to->metadata, from.metadata, 0);
        int status = 0;
        if (fate == StreamFate::kFiltered) {
            // The film's video, as the parts have it.
            dropStaleVideoTags(to->metadata);
            // The first part can speak for all of them, as checkFits has compared the others with
            // it.
            status = avcodec_parameters_copy(to->codecpar, first.parameters.get());
            // Only a proposal: the muxer may choose another time base when the header is written,
            // which is why packets are later rescaled to the stream's own value.
            to->time_base = first.timeBase;
            to->avg_frame_rate = first.frameRate;
        } else if (fate == StreamFate::kEncoded) {
            dropStaleVideoTags(to->metadata);
            auto& sound = soundEncoders[i];
            // The last argument is true for containers that want the codec header in the stream's
            // description instead of in the packets.
            sound = std::make_unique<SoundEncoder>(from, plan.sound[i], (format->flags & AVFMT_GLOBALHEADER) != 0);
            status = avcodec_parameters_from_context(to->codecpar, &sound->encoder());
            to->time_base = sound->encoder().time_base;
            taken.push_back(streamName(from) + " encoded with " + plan.sound[i].description());
        } else {
            status = avcodec_parameters_copy(to->codecpar, from.codecpar);
            to->time_base = from.time_base;
            to->avg_frame_rate = from.avg_frame_rate;
            to->r_frame_rate = from.r_frame_rate;
            to->sample_aspect_ratio = from.sample_aspect_ratio;
            taken.push_back(streamName(from));
        }
        // One test for whichever of the three branches filled in the parameters.
        if (status < 0) throw CliError("cannot describe stream " + std::to_string(i) + ": " + libav::errorText(status));
        // The container chooses its own tag for the codec.
        to->codecpar->codec_tag = 0;
    }
    copyFilmTags(source, out);
    {
        const libav::MessageMark mark;
        // Streams and tags must be complete by now. After this call the time bases of the output
        // streams are final, and packets may be written.
        output.check(avformat_write_header(&out, nullptr), "start", mark);
    }
    // Relies on the plan keeping the film's video: a fate of kLeftOut would leave -1 here.
    AVStream& videoOut = *out.streams[outputIndex[static_cast<std::size_t>(filmVideo)]];

    FilmVideoSpan filmSpan;
    filmSpan.frameDuration = filmFrame;
    libav::PacketPtr filmPacket = libav::allocatePacket();
    // The film's next packet to write: its video is only looked at.
    auto nextFilmPacket = [&] {
        // Loads the next packet of a kept stream into filmPacket and returns true, or returns
        // false at the film's end. The film's video is passed over but added to filmSpan, so the
        // span is complete only after this has returned false.
        while (film.next(*filmPacket)) {
            if (filmPacket->stream_index == filmVideo) {
                filmSpan.add(*filmPacket);
                continue;
            }
            if (filmPacket->stream_index >= 0 && static_cast<unsigned>(filmPacket->stream_index) < source.nb_streams &&
                outputIndex[static_cast<std::size_t>(filmPacket->stream_index)] >= 0) {
                return true;
            }
        }
        return false;
    };
    auto writeFilmPacket = [&] {
        const auto index = static_cast<std::size_t>(filmPacket->stream_index);
        AVStream& to = *out.streams[outputIndex[index]];
        if (SoundEncoder* sound = soundEncoders[index].get()) {
            // The film's packet only feeds the encoder. What reaches the output are the packets
            // the encoder hands to the callback, in its own time base.
            sound->send(*filmPacket, [&](AVPacket& encoded) { output.writeSound(encoded, *sound, to); });
            return;
        }
        av_packet_rescale_ts(filmPacket.get(), source.streams[index]->time_base, to.time_base);
        filmPacket->stream_index = to.index;
        // The byte position refers to the input file and means nothing in the output.
        filmPacket->pos = -1;
        output.write(*filmPacket);
    };

    // While this is true, filmPacket holds one packet that has been read but not yet written; each
    // write is followed by reading the next.
    bool filmHasPacket = nextFilmPacket();
    libav::PacketPtr partPacket = libav::allocatePacket();
    std::int64_t frames = 0;
    for (const PartVideo& part : parts) {
        DemuxedFile file(part.path);
        const int video = file.videoStreamIndex();
        file.readOnly(video);
        std::size_t packets = 0;
        while (file.next(*partPacket)) {
            if (partPacket->stream_index != video) continue;
            // The nth packet takes the nth time of the first reading, so both readings must count
            // the same. A part that has grown is caught here, before the vectors are read past
            // their end, and one that has shrunk after the loop.
            if (packets >= part.pts.size()) throw CliError(part.name + " has changed since it was read");
            const std::int64_t dts = part.dts[packets];
            // Merges the film's packets into the video by decoding time. Before a video packet
            // decoded at 80 ms, sound at 21, 43 and 64 ms is written, while a packet at 85 ms
            // waits for a later round.
            while (filmHasPacket && comesFirst(*filmPacket, source.streams[filmPacket->stream_index]->time_base, dts,
                                               part.timeBase)) {
                writeFilmPacket();
                filmHasPacket = nextFilmPacket();
            }
            // The shown time is set as well, since the packet itself may lack one and scanPart
            // then used its decoding time.
            partPacket->pts = part.pts[packets];
            partPacket->dts = dts;
            av_packet_rescale_ts(partPacket.get(), part.timeBase, videoOut.time_base);
            partPacket->stream_index = videoOut.index;
            partPacket->pos = -1;
            output.write(*partPacket);
            ++packets;
        }
        if (packets != part.pts.size()) throw CliError(part.name + " has changed since it was read");
        frames += static_cast<std::int64_t>(packets);
    }
    // Writes what lies after the last video packet, and also reads the film to its end, without
    // which filmSpan.end would be too early for the check below.
    while (filmHasPacket) {
        writeFilmPacket();
        filmHasPacket = nextFilmPacket();
    }
    for (std::size_t i = 0; i < soundEncoders.size(); ++i) {
        if (SoundEncoder* sound = soundEncoders[i].get()) {
            AVStream& to = *out.streams[outputIndex[i]];
            // Draws out the sound still held in the encoder. This must follow the film's last
            // packet and precede the trailer.
            sound->finish([&](AVPacket& encoded) { output.writeSound(encoded, *sound, to); });
        }
    }
    // Now measured from the packets instead of taken from the container's word. It stands before
    // finish and commit, so a film the parts do not cover throws while the output is still
    // uncommitted.
    if (filmSpan.start != AV_NOPTS_VALUE) {
        checkStartsWithFilm(first, av_rescale_q(filmSpan.start, filmVideoStream.time_base, first.timeBase),
                            filmFrameInParts, film.name());
        checkEndsWithFilm(parts.back(), av_rescale_q(filmSpan.end, filmVideoStream.time_base, first.timeBase),
                          filmFrameInParts, film.name());
    }
    output.finish();
    // Comes last, after the trailer and the flush have succeeded; an error in either leaves
    // through an exception before this line.
    outputFile.commit();

    if (!options.quiet) {
        const AVRational tb = first.timeBase;
        writeToStderr("zidizaz: joined " + std::to_string(parts.size()) + (parts.size() == 1 ? " part" : " parts") +
                      " into " + outputFile.name() + ": " + std::to_string(frames) +
                      (frames == 1 ? " frame" : " frames") + " (" + timeText(first.start, tb) + " to " +
                      timeText(parts.back().end, tb) + "), and from " + film.name() + " " +
                      (taken.empty() ? "nothing else: it holds no other stream the container keeps"
                                     : "the " + listed(taken)) +
                      "\n");
    }
    return 0;
}

}  // namespace zidizaz::cli
