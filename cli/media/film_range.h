// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A range of a film's frames read as a run reads the whole film, for a part
// filtered on one machine of many: frames FIRST to LAST exactly as a
// forward decode of the whole film gives them (counted as the filter command
// counts decoded frames from 0), each with its number in the film, the
// packets of the other streams (sound and the rest) that belong to the
// range, and the damage met while decoding it.
//
// A listed film (a regular file whose timestamps tell every frame's place:
// see FilmIndex) is decoded from the keyframe before FIRST, as FilmCursor
// finds frames; one that is not (a pipe, frames without timestamps) is
// decoded from its start, the frames before FIRST counted and dropped:
// the same frames, only later.
//
// A packet of another stream belongs to the range whose frames are shown
// when it starts: from frame FIRST's time (from the very start for a range
// from frame 0) to the time of the frame after LAST (to the very end for a
// range that ends with the film), so that the parts of a film split into
// ranges carry each packet once. Packets come in the order read; those read
// before the frames that place them were decoded come just before the
// frame that did. After LAST the video is no longer decoded: the reading
// goes on only until every stream of sound (and other video) has passed the
// range's end; sparser streams (subtitles, data) are interleaved with those
// closely enough to be read by then.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/io/input_file.h"
#include "cli/media/film_cursor.h"
#include "cli/media/media_reader.h"
#include "cli/run/frame_range.h"

namespace zidizaz::cli {

class FilmRangeReader {
public:
    // `file` as the command opened it, `alreadyRead` the bytes taken from
    // it to see what it is; `options` as a MediaReader's (the other streams'
    // packets are handed out where they say so). A film that can be listed
    // is listed here. Throws CliError: the film cannot be read, or, listed,
    // has no frame FIRST or LAST ("--range 500-: 'film.mkv' has 240 frames
    // (0 to 239)").
    FilmRangeReader(InputFile& file, const FrameRange& range, std::vector<std::uint8_t> alreadyRead,
                    const MediaReaderOptions& options);
    ~FilmRangeReader();
    FilmRangeReader(const FilmRangeReader&) = delete;
    FilmRangeReader& operator=(const FilmRangeReader&) = delete;

    const FrameRange& range() const { return range_; }
    // The film's frames, where it was listed.
    std::optional<std::int64_t> filmFrames() const;

    // The reader the items come from: its container, streams and decoder.
    // Another one after a next() that had to decode afresh from an earlier
    // keyframe; it reads the same file, so its streams have the same numbers,
    // parameters and time bases.
    const MediaReader& reader() const { return cursor_.reader(); }

    using Item = MediaReader::Item;
    // As MediaReader::next: the next frame of the range (into `frame`, with
    // its timestamp in frame->pts; frameIndex() its number in the film), a
    // packet of another stream that belongs to the range (into `packet`),
    // or the end. Throws CliError on a read error, and where a film that
    // was not listed ends before frame LAST (or FIRST).
    Item next(AVFrame& frame, AVPacket& packet);
    // The number in the whole film of the frame next() gave last; -1 before.
    std::int64_t frameIndex() const { return givenFrame_; }

    // Pictures decoded so far, the range's and those decoded to reach it
    // (the film's start probed for where its frames begin included).
    std::int64_t picturesDecoded() const { return cursor_.picturesDecoded(); }

    // Messages on damage met since the last call, as MediaReader's, from
    // frame FIRST on (what was decoded only to reach it is left out).
    std::vector<std::string> takeDamageReports();
    // The decoder's errors met so far from frame FIRST on (more than the
    // reports, which stop after the first few).
    std::int64_t damagedFrames() const { return damagedFrames_; }
    // Once next() has given kEnd: how the film was cut short, where the
    // range goes on to its end; "" otherwise.
    const std::string& truncation() const { return truncation_; }

    // As MediaReader's: descriptors that end a read waiting on a pipe; from
    // any thread, a stop before the next packet (the range then ends there,
    // without an error for the frames it did not reach); on the reading
    // thread, whether either ended it.
    void setWakeDescriptors(std::vector<int> fds) { cursor_.setWakeDescriptors(std::move(fds)); }
    void requestStop() { cursor_.requestStop(); }
    bool stopped() const { return cursor_.stopped(); }

private:
    enum class Stage {
        kBefore,  // FIRST not reached
        kInside,  // frames FIRST to LAST
        kAfter,   // LAST given: the other streams read on to the range's end
        kEnded,
    };
    // Of a packet of another stream: given, dropped (before the range, or
    // read again after a move), dropped as past the range's end, or to be
    // placed once a later frame tells where the range's bounds lie.
    enum class Verdict { kTake, kDrop, kBeyond, kWait };

    void reachFirst();
    void readInside();
    void readAfter();
    void beginAfter();
    void finish();
    void moveTo(std::int64_t index);
    void hold(std::int64_t index);
    void offer(AVPacket& packet);
    Verdict judge(const AVPacket& packet) const;
    void settle();
    // A packet of `stream` read past the range's end: it is no longer waited for.
    void passedTheEnd(std::size_t stream);
    [[noreturn]] void refuseBeyondEnd(std::int64_t frames) const;
    void keepDamageReports();
    void dropDamageReports();
    // The errors the reader in use met since last asked.
    std::int64_t damageSinceCounted();

    FilmCursor cursor_;
    FrameRange range_;
    std::string name_;
    Stage stage_ = Stage::kBefore;
    std::optional<std::int64_t> lastWanted_;  // LAST, or a listed film's last frame
    AVRational videoTimeBase_{1, 1};
    // The range's span in the video's time base; a bound not known yet
    // (a film not listed) is found when its frame is decoded.
    std::optional<std::int64_t> lowerPts_;  // none with FIRST 0: from the start
    bool lowerKnown_ = false;
    std::optional<std::int64_t> upperPts_;
    bool upperKnown_ = false;               // with upperPts_ none: to the end
    std::optional<std::int64_t> latestPts_;  // of the last picture decoded
    // The streams whose packets are waited for past the range's end.
    std::vector<bool> waitedFor_;
    std::size_t streamsWaitedFor_ = 0;
    // Of each stream, the last packet taken (its byte offset and time), so
    // that what is read again after a move is not taken twice.
    struct Taken {
        std::int64_t position = -1;
        std::int64_t time = AV_NOPTS_VALUE;
        bool any = false;
    };
    std::vector<Taken> taken_;

    libav::FramePtr frame_;  // decoded, given once the packets before it are
    bool frameHeld_ = false;
    std::int64_t heldFrame_ = -1;
    std::int64_t decodedFrame_ = -1;  // the film's frame last decoded
    std::int64_t givenFrame_ = -1;
    libav::PacketPtr packet_;
    std::deque<libav::PacketPtr> waiting_;  // not yet placed, in the order read
    std::deque<libav::PacketPtr> ready_;    // to give, in the order read
    std::vector<std::string> damageReports_;
    std::int64_t damagedFrames_ = 0;
    std::int64_t countedReader_ = 0;  // which of the cursor's readers damageCounted_ is of
    std::int64_t damageCounted_ = 0;
    std::string truncation_;
};

}  // namespace zidizaz::cli
