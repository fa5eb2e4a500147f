// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/film_index.h"

#include <algorithm>

namespace zidizaz::cli {

FilmIndex::FilmIndex(const std::vector<MediaReader::PacketPlace>& places, std::int64_t firstPts) {
    std::vector<MediaReader::PacketPlace> shown;
    for (const MediaReader::PacketPlace& place : places) {
        if (!place.discarded) shown.push_back(place);
    }
    frames_ = static_cast<std::int64_t>(shown.size());
    const bool timed = std::all_of(shown.begin(), shown.end(),
                                   [](const MediaReader::PacketPlace& p) { return p.pts != AV_NOPTS_VALUE; });
    // A program or transport stream gives a timestamp only to the first
    // picture of each of its packets; where every picture has its decoding
    // time, the times shown are those, one reordering delay later.
    bool decodingTimed = !timed && !shown.empty();
    for (std::size_t i = 0; decodingTimed && i < shown.size(); ++i) {
        decodingTimed = shown[i].dts != AV_NOPTS_VALUE && (i == 0 || shown[i].dts > shown[i - 1].dts);
    }
    const std::int64_t delay = decodingTimed ? firstPts - shown.front().dts : 0;
    auto shownAt = [&](const MediaReader::PacketPlace& place) {
        return timed || place.pts != AV_NOPTS_VALUE ? place.pts : place.dts + delay;
    };
    for (const MediaReader::PacketPlace& place : shown) {
        const std::int64_t at = timed ? place.pts : place.dts + delay;
        if (at >= firstPts) framePts_.push_back(at);
    }
    std::sort(framePts_.begin(), framePts_.end());
    listed_ = (timed || decodingTimed) && !framePts_.empty() && framePts_.front() == firstPts &&
              std::adjacent_find(framePts_.begin(), framePts_.end()) == framePts_.end();
    // The timestamps a packet does carry must be among those.
    for (const MediaReader::PacketPlace& place : shown) {
        if (!listed_ || place.pts == AV_NOPTS_VALUE || place.pts < firstPts) continue;
        listed_ = std::binary_search(framePts_.begin(), framePts_.end(), place.pts);
    }
    if (!listed_) {
        framePts_.clear();
        return;
    }
    frames_ = static_cast<std::int64_t>(framePts_.size());
    for (const MediaReader::PacketPlace& place : shown) {
        if (shownAt(place) == framePts_.back() && place.duration > 0) lastDuration_ = place.duration;
        if (!place.keyframe || shownAt(place) < firstPts) continue;
        const auto at = std::lower_bound(framePts_.begin(), framePts_.end(), shownAt(place));
        keyframes_.push_back(at - framePts_.begin());
        // By the time it is shown: a container's index lists either that
        // (Matroska) or the decoding time, which comes no later, and a
        // seek lands on the last keyframe listed at or before it. (Its
        // decoding time would land a group early where the index lists
        // the times shown.)
        keyframeSeeks_.push_back(place.pts != AV_NOPTS_VALUE ? place.pts : place.dts);
        keyframePositions_.push_back(place.position);
    }
    // The start is a place to decode from whatever it holds.
    if (keyframes_.empty() || keyframes_.front() != 0) {
        keyframes_.insert(keyframes_.begin(), 0);
        keyframeSeeks_.insert(keyframeSeeks_.begin(), AV_NOPTS_VALUE);
        keyframePositions_.insert(keyframePositions_.begin(), -1);
    }
}

std::optional<std::int64_t> FilmIndex::frameDuration(std::int64_t frame) const {
    const auto next = static_cast<std::size_t>(frame) + 1;
    if (next < framePts_.size()) return framePts_[next] - framePts_[next - 1];
    return lastDuration_;
}

std::optional<std::int64_t> FilmIndex::frameAt(std::int64_t pts) const {
    const auto at = std::lower_bound(framePts_.begin(), framePts_.end(), pts);
    if (at == framePts_.end() || *at != pts) return std::nullopt;
    return at - framePts_.begin();
}

std::int64_t FilmIndex::frameFrom(std::int64_t pts) const {
    return std::lower_bound(framePts_.begin(), framePts_.end(), pts) - framePts_.begin();
}

std::size_t FilmIndex::keyframeBefore(std::int64_t frame) const {
    const auto after = std::upper_bound(keyframes_.begin(), keyframes_.end(), frame);
    return after == keyframes_.begin() ? 0 : static_cast<std::size_t>(after - keyframes_.begin()) - 1;
}

}  // namespace zidizaz::cli
