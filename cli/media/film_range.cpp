// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/film_range.h"

#include "cli/base/cli_error.h"

namespace zidizaz::cli {
namespace {

// Gives one range of a film's frames, with the packets of other streams that are shown in the same
// span of time. next() hands out settled packets, then the held frame, and only then reads on as
// the stage says: up to FIRST, inside the range, after LAST. Packets read on the way pass through
// offer(), which judges them against the range's two time bounds; those that cannot be judged yet
// queue until settle() runs again, when a picture or a bound has become known. A listed film has
// both bounds from the start, another finds them by decoding and counting.
bool waitedForPastTheEnd(const AVStream& stream) {
    const AVMediaType type = stream.codecpar->codec_type;
    return (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) &&
           (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// The time shown, or the decoding time where there is none; the result can still be
// AV_NOPTS_VALUE, which callers test for.
std::int64_t packetTime(const AVPacket& packet) { return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts; }

}  // namespace

FilmRangeReader::FilmRangeReader(InputFile& file, const FrameRange& range, std::vector<std::uint8_t> alreadyRead,
                                 const MediaReaderOptions& options)
    : cursor_(file, std::move(alreadyRead), options), range_(range), name_(file.name()) {
    frame_ = libav::allocateFrame();
    packet_ = libav::allocatePacket();
    const MediaReader& reader = cursor_.reader();
    videoTimeBase_ = reader.videoStream().time_base;
    const AVFormatContext& container = reader.container();
    for (unsigned stream = 0; stream < container.nb_streams; ++stream) {
        // One entry for each stream, so that a packet's stream_index finds its own. The count of
        // true entries reaching 0 is what lets reading stop after LAST.
        const bool waited = options.otherStreams && static_cast<int>(stream) != reader.videoStreamIndex() &&
                            waitedForPastTheEnd(*container.streams[stream]);
        waitedFor_.push_back(waited);
        if (waited) ++streamsWaitedFor_;
    }
    if (cursor_.seekable()) cursor_.listFrames();
    const FilmIndex& index = cursor_.index();
    if (index.listed()) {
        const std::int64_t frames = index.frames();
        // Frames count from 0: of 100 frames the last is 99, so 100 is refused as FIRST and as
        // LAST.
        if (range_.first >= frames || (range_.last && *range_.last >= frames)) refuseBeyondEnd(frames);
        lastWanted_ = range_.last ? *range_.last : frames - 1;
        // The bounds are the times of FIRST and of the frame after LAST: for 10 to 19, those of
        // frames 10 and 20. A bound that is known but has no time means none on that side, as with
        // FIRST 0 or a LAST that ends the film.
        if (range_.first > 0) lowerPts_ = index.framePts(range_.first);
        if (*lastWanted_ + 1 < frames) upperPts_ = index.framePts(*lastWanted_ + 1);
        lowerKnown_ = true;
        upperKnown_ = true;
    } else {
        lastWanted_ = range_.last;
        // Only an end of the range that is the film's own is known without a list; the other
        // bounds are set once their frame is decoded.
        lowerKnown_ = range_.first == 0;
        upperKnown_ = !range_.last;
    }
}

FilmRangeReader::~FilmRangeReader() = default;

std::optional<std::int64_t> FilmRangeReader::filmFrames() const {
    if (!cursor_.index().listed()) return std::nullopt;
    return cursor_.index().frames();
}

// Always throws, and callers count on it: nothing after a call to it runs.
void FilmRangeReader::refuseBeyondEnd(std::int64_t frames) const {
    throw CliError(range_.beyondTheEnd(name_, frames));
}

std::vector<std::string> FilmRangeReader::takeDamageReports() {
    std::vector<std::string> reports;
    reports.swap(damageReports_);
    return reports;
}

void FilmRangeReader::keepDamageReports() {
    for (std::string& report : cursor_.reader().takeDamageReports()) damageReports_.push_back(std::move(report));
    damagedFrames_ += damageSinceCounted();
}

// The count is called for its effect alone: it moves the mark forward, so that damage outside the
// range is not added by the next keepDamageReports().
void FilmRangeReader::dropDamageReports() {
    cursor_.reader().takeDamageReports();
    damageSinceCounted();
}

std::int64_t FilmRangeReader::damageSinceCounted() {
    // A reader opened afresh counts from 0.
    const MediaReader& reader = cursor_.reader();
    // With 3 counted, a total of 5 gives 2 new ones. After a change of reader the mark returns to
    // 0, so a total of 1 gives 1 and not -4.
    if (cursor_.readersOpened() != countedReader_) {
        countedReader_ = cursor_.readersOpened();
        damageCounted_ = 0;
    }
    const std::int64_t since = reader.damagedFrames() - damageCounted_;
    damageCounted_ = reader.damagedFrames();
    return since;
}

FilmRangeReader::Item FilmRangeReader::next(AVFrame& frame, AVPacket& packet) {
    for (;;) {
        // Packets go out ahead of the held frame, and both before any more reading, since the
        // stages read into the same frame_. After the end, what is still ready is given first too.
        if (!ready_.empty()) {
            av_packet_unref(&packet);
            av_packet_move_ref(&packet, ready_.front().get());
            ready_.pop_front();
            return Item::kPacket;
        }
        if (frameHeld_) {
            av_frame_unref(&frame);
            av_frame_move_ref(&frame, frame_.get());
            frameHeld_ = false;
            givenFrame_ = heldFrame_;
            return Item::kFrame;
        }
        switch (stage_) {
            case Stage::kBefore:
                reachFirst();
                break;
            case Stage::kInside:
                readInside();
                break;
            case Stage::kAfter:
                readAfter();
                break;
            case Stage::kEnded:
                return Item::kEnd;
        }
    }
}

// Ends in one of three ways: the frame is held, a stop ends the range quietly, or an error is
// thrown. Packets met on the way are offered like others, and offer() leaves out those already
// taken.
void FilmRangeReader::moveTo(std::int64_t index) {
    const bool found = cursor_.moveTo(index, *frame_, *packet_,
                                      [this](AVPacket& packet) { offer(packet); });
    // What was decoded only to get there is no part of the range.
    dropDamageReports();
    if (found) {
        hold(index);
        return;
    }
    if (cursor_.stopped()) {
        finish();
        return;
    }
    // Decoded from its start, the film has fewer frames than its list: the
    // decoder refused some of its packets.
    if (cursor_.fromTheStart() && cursor_.framesRead() > 0 && cursor_.framesRead() <= index) {
        refuseBeyondEnd(cursor_.framesRead());
    }
    throw CliError("cannot decode frame " + std::to_string(index) + " of " + name_ +
                   ": decoded from its start, as the filter command decodes it, it gives only " +
                   std::to_string(cursor_.framesRead()) + " frames");
}

void FilmRangeReader::reachFirst() {
    // Set before anything is held: where FIRST is also LAST, hold() moves on to the next stage,
    // which setting this later would undo.
    stage_ = Stage::kInside;
    if (cursor_.index().listed()) {
        // From the start only where no keyframe comes before FIRST.
        moveTo(range_.first);
        return;
    }
    // Decoded from the start, the frames before FIRST counted and dropped.
    for (;;) {
        switch (cursor_.next(*frame_, *packet_)) {
            case FilmCursor::Item::kPacket:
                offer(*packet_);
                av_packet_unref(packet_.get());
                continue;
            case FilmCursor::Item::kFrame:
                dropDamageReports();
                if (cursor_.frame() < range_.first) {
                    // Each frame counted off lets settle() drop the waiting packets shown before
                    // it; later ones go on waiting.
                    latestPts_ = frame_->pts;
                    av_frame_unref(frame_.get());
                    settle();
                    continue;
                }
                // The bound must stand before hold(), which settles the waiting packets against
                // it.
                lowerPts_ = frame_->pts;
                lowerKnown_ = true;
                hold(range_.first);
                return;
            case FilmCursor::Item::kEnd:
            case FilmCursor::Item::kAstray:
                if (cursor_.stopped()) {
                    finish();
                    return;
                }
                refuseBeyondEnd(cursor_.framesRead());
        }
    }
}

// Expects the picture in frame_. Its time is noted before settling, as packets shown before it may
// now be decided. Even if beginAfter() ends the range, next() still gives this frame.
void FilmRangeReader::hold(std::int64_t index) {
    decodedFrame_ = index;
    latestPts_ = frame_->pts;
    frameHeld_ = true;
    heldFrame_ = index;
    settle();
    if (lastWanted_ && index == *lastWanted_) beginAfter();
}

void FilmRangeReader::readInside() {
    const FilmCursor::Item item = cursor_.next(*frame_, *packet_);
    // Taken before the item is looked at, because moveTo() below drops the reports still in the
    // reader.
    keepDamageReports();
    switch (item) {
        case FilmCursor::Item::kPacket:
            offer(*packet_);
            av_packet_unref(packet_.get());
            return;
        case FilmCursor::Item::kFrame:
            hold(cursor_.frame());
            return;
        case FilmCursor::Item::kAstray:
            // Decoded afresh from the keyframe before it (the reader is
            // spent), as frame N is found wherever it is asked for.
            moveTo(decodedFrame_ + 1);
            return;
        case FilmCursor::Item::kEnd:
            if (cursor_.stopped()) {
                finish();
                return;
            }
            // In a listed film the last wanted frame would have changed the stage already, so an
            // end met here means that a wanted frame is missing.
            if (cursor_.index().listed() && !cursor_.fromTheStart()) {
                // Fewer frames than the list has from the keyframe sought.
                moveTo(decodedFrame_ + 1);
                return;
            }
            // Counted from the start, this is the film's end, whatever its
            // list says (a damaged film whose decoder refused packets has
            // fewer frames).
            if (range_.last) refuseBeyondEnd(cursor_.framesRead());
            truncation_ = cursor_.reader().truncation();
            finish();
            return;
    }
}

// Where the bound after LAST is still unknown, decoding goes on to find it; where its time is
// known, only packets are needed from here on.
void FilmRangeReader::beginAfter() {
    stage_ = Stage::kAfter;
    // The film's last frame: read on to the end, decoding, so that a film
    // cut short is found so as the whole film's run finds it.
    if (!upperKnown_ || !upperPts_) return;
    cursor_.reader().stopDecodingVideo();
    if (streamsWaitedFor_ == 0) finish();
}

void FilmRangeReader::readAfter() {
    if (!upperKnown_) {
        // A film not listed: the range ends where the frame after LAST is shown.
        switch (cursor_.next(*frame_, *packet_)) {
            case FilmCursor::Item::kPacket:
                offer(*packet_);
                av_packet_unref(packet_.get());
                return;
            case FilmCursor::Item::kFrame:
                // This frame gives only its time and is not handed out. The bound is set before
                // settle(), which may find streams past the end and so bring the count tested
                // below to 0.
                upperPts_ = frame_->pts;
                upperKnown_ = true;
                av_frame_unref(frame_.get());
                dropDamageReports();
                settle();
                cursor_.reader().stopDecodingVideo();
                if (streamsWaitedFor_ == 0) finish();
                return;
            case FilmCursor::Item::kEnd:
            case FilmCursor::Item::kAstray:
                // No frame follows LAST, so the bound is known but has no time, and finish() takes
                // the waiting packets as running to the film's end.
                upperKnown_ = true;
                if (!cursor_.stopped()) truncation_ = cursor_.reader().truncation();
                finish();
                return;
        }
    }
    MediaReader& reader = cursor_.reader();
    // This stage reads from the reader itself, so a stop asked of the cursor is passed on to it.
    if (cursor_.stopped()) reader.requestStop();
    const MediaReader::Item item = reader.next(*frame_, *packet_);
    dropDamageReports();
    switch (item) {
        case MediaReader::Item::kFrame:
            // Pictures after the range, left in the decoder.
            av_frame_unref(frame_.get());
            return;
        case MediaReader::Item::kPacket:
            offer(*packet_);
            av_packet_unref(packet_.get());
            if (upperPts_ && streamsWaitedFor_ == 0) finish();
            return;
        case MediaReader::Item::kEnd:
            if (!upperPts_ && !cursor_.stopped() && !reader.truncation().empty()) {
                // Counted from the keyframe sought, the reader numbers the
                // frame cut short anew: it is the one after the last listed.
                const std::string& said = reader.truncation();
                const std::size_t time = said.find(" (at ");
                // With 99 as the last frame wanted this says frame 100, and keeps the reader's own
                // words from " (at " on, if it has them.
                truncation_ = name_ + " ends inside frame " + std::to_string(*lastWanted_ + 1) +
                              (time != std::string::npos ? said.substr(time) : "");
            }
            finish();
            return;
    }
}

void FilmRangeReader::finish() {
    stage_ = Stage::kEnded;
    // Settled before the queue is cleared, so that packets the known bounds can decide are still
    // given.
    settle();
    // Stopped before the bounds were known: those are no part of it.
    waiting_.clear();
}

// FIRST's time belongs to the range and the upper bound does not: with bounds at 400 and 800 ms, a
// packet at 390 is dropped, 400 and 799 are taken, and 800 is beyond.
FilmRangeReader::Verdict FilmRangeReader::judge(const AVPacket& packet) const {
    const std::int64_t time = packetTime(packet);
    const bool toTheEnd = upperKnown_ && !upperPts_;
    if (time == AV_NOPTS_VALUE) {
        // Placed by where it is read.
        return stage_ == Stage::kInside || (stage_ == Stage::kAfter && toTheEnd) ? Verdict::kTake : Verdict::kDrop;
    }
    const AVRational timeBase = cursor_.reader().container().streams[packet.stream_index]->time_base;
    // Each stream counts in its own time base: 19200 in 1/48000 equals 10 in 1/25, so it is not
    // before it.
    auto before = [&](std::int64_t pts) { return av_compare_ts(time, timeBase, pts, videoTimeBase_) < 0; };
    if (range_.first > 0) {
        if (lowerKnown_) {
            if (before(*lowerPts_)) return Verdict::kDrop;
        } else {
            // The frames before FIRST are shown before it.
            return latestPts_ && before(*latestPts_) ? Verdict::kDrop : Verdict::kWait;
        }
    }
    if (upperKnown_) return toTheEnd || before(*upperPts_) ? Verdict::kTake : Verdict::kBeyond;
    // The frames of the range so far are shown before the range ends.
    return stage_ != Stage::kBefore && latestPts_ && before(*latestPts_) ? Verdict::kTake : Verdict::kWait;
}

void FilmRangeReader::passedTheEnd(std::size_t stream) {
    if (stream < waitedFor_.size() && waitedFor_[stream]) {
        // Cleared so that a stream's further packets past the end do not lower the count again.
        waitedFor_[stream] = false;
        --streamsWaitedFor_;
    }
}

void FilmRangeReader::settle() {
    while (!waiting_.empty()) {
        const Verdict verdict = judge(*waiting_.front());
        // Stops at the first packet that must wait, even if later ones could be decided, to keep
        // the order they were read in.
        if (verdict == Verdict::kWait) return;
        // Read before the move below, which leaves the queue's pointer empty.
        const auto stream = static_cast<std::size_t>(waiting_.front()->stream_index);
        if (verdict == Verdict::kTake) ready_.push_back(std::move(waiting_.front()));
        if (verdict == Verdict::kBeyond) passedTheEnd(stream);
        waiting_.pop_front();
    }
}

// A packet that is kept has its contents moved out; otherwise it stays the caller's to
// unreference.
void FilmRangeReader::offer(AVPacket& packet) {
    const auto stream = static_cast<std::size_t>(packet.stream_index);
    if (taken_.size() <= stream) taken_.resize(stream + 1);
    // Read again after a move: what was given is not given twice.
    Taken& taken = taken_[stream];
    const std::int64_t time = packetTime(packet);
    if (taken.any) {
        const bool placed = packet.pos >= 0 && taken.position >= 0;
        const bool timed = time != AV_NOPTS_VALUE && taken.time != AV_NOPTS_VALUE;
        // With the last one taken at byte 5000 and time 40, a packet at byte 4000 is skipped, and
        // so is one at 5000 with time 40; one at 5000 with time 60 passes, since packets can share
        // a position.
        if (placed && (packet.pos < taken.position || (packet.pos == taken.position && (!timed || time <= taken.time)))) {
            return;
        }
        if (!placed && timed && time <= taken.time) return;
    }
    // While others wait, a new packet queues behind them unjudged, or it would overtake them.
    const Verdict verdict = waiting_.empty() ? judge(packet) : Verdict::kWait;
    if (verdict == Verdict::kDrop) return;
    if (verdict == Verdict::kBeyond) {
        passedTheEnd(stream);
        return;
    }
    // Noted before the move, which resets the packet's fields.
    taken = Taken{packet.pos, time, true};
    libav::PacketPtr kept = libav::allocatePacket();
    av_packet_move_ref(kept.get(), &packet);
    (verdict == Verdict::kTake ? ready_ : waiting_).push_back(std::move(kept));
}

}  // namespace zidizaz::cli
