// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The frames of a film as its video packets list them, without decoding
// them: how many there are, when each is shown, and the keyframes with how
// to seek to them. Frame N, counted as the filter command counts decoded
// frames from 0, is the N-th time shown in order from the first picture the
// decoder shows; packets before it, and those only decoded, not shown, give
// no frame of their own.
//
// A film is listed only where its timestamps tell every frame's place: each
// packet its own time shown, or (a program or transport stream, which times
// only the first picture of each of its packets) every packet its decoding
// time, rising. Otherwise it has to be decoded from its start and its frames
// counted.

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/media/media_reader.h"

namespace zidizaz::cli {

class FilmIndex {
public:
    // No list: a film read forward only.
    FilmIndex() = default;
    // `places`: the video stream's packets (MediaReader::indexVideoPackets);
    // `firstPts`: the time of the first picture the decoder shows.
    FilmIndex(const std::vector<MediaReader::PacketPlace>& places, std::int64_t firstPts);

    // Whether the frames could be listed by their times.
    bool listed() const { return listed_; }
    // Listed, the film's frames; otherwise the packets that are shown, which
    // is what it has where none is lost or cut (0 for no list at all).
    std::int64_t frames() const { return frames_; }

    // Of a listed film, frame `frame` (0 to frames() - 1): when it is shown,
    // in the video stream's time base, and for how long (up to the next
    // frame; the last one's as its packet says, where it says).
    std::int64_t framePts(std::int64_t frame) const { return framePts_[static_cast<std::size_t>(frame)]; }
    std::optional<std::int64_t> frameDuration(std::int64_t frame) const;
    // The frame shown at `pts` exactly; none where no frame is.
    std::optional<std::int64_t> frameAt(std::int64_t pts) const;
    // The first frame shown at or after `pts`; frames() where none is.
    std::int64_t frameFrom(std::int64_t pts) const;

    // The places to decode from, in the order shown: the keyframes, and
    // the start of the film (always the first, whatever it holds).
    std::size_t keyframeCount() const { return keyframes_.size(); }
    // Its frame number.
    std::int64_t keyframe(std::size_t key) const { return keyframes_[key]; }
    const std::vector<std::int64_t>& keyframes() const { return keyframes_; }
    // Its packet's byte offset (-1 unknown), and the timestamp to seek to it by.
    std::int64_t keyframePosition(std::size_t key) const { return keyframePositions_[key]; }
    std::int64_t keyframeSeek(std::size_t key) const { return keyframeSeeks_[key]; }
    // The last place to decode from at or before frame `frame` (0: the start).
    std::size_t keyframeBefore(std::int64_t frame) const;

private:
    bool listed_ = false;
    std::int64_t frames_ = 0;
    std::vector<std::int64_t> framePts_;   // of frame N, in the order shown
    std::optional<std::int64_t> lastDuration_;
    std::vector<std::int64_t> keyframes_;  // frame numbers of the keyframes, rising
    std::vector<std::int64_t> keyframePositions_;
    std::vector<std::int64_t> keyframeSeeks_;
};

}  // namespace zidizaz::cli
