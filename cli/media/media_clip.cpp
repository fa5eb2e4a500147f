// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/media_clip.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "cli/base/cli_error.h"
#include "cli/process/diagnostics.h"
#include "cli/media/field_order.h"
#include "cli/media/media_writer.h"
#include "cli/media/media_frame_filter.h"

namespace zidizaz::cli {
namespace {

std::string colourSpaceName(const libav::PlanarLayout& layout) {
    const std::string depth = layout.bitDepth > 8 ? std::to_string(layout.bitDepth) : "";
    switch (layout.chroma) {
        case ZIDIZAZ_CHROMA_MONO:
            return "mono" + depth;
        case ZIDIZAZ_CHROMA_422:
            return depth.empty() ? "422" : "422p" + depth;
        case ZIDIZAZ_CHROMA_411:  // 8 bits, as FFmpeg's only 4:1:1 formats are
            return "411";
        case ZIDIZAZ_CHROMA_444:
            return depth.empty() ? "444" : "444p" + depth;
        case ZIDIZAZ_CHROMA_420:
            break;
    }
    return depth.empty() ? "420" : "420p" + depth;
}

}  // namespace

void packPlanes(const AVFrame& frame, const libav::PlanarLayout& layout, std::vector<std::uint8_t>& payload) {
    // The layout of a packed frame is the library's.
    zidizaz_planar_frame packed = planarFormat(frame.width, frame.height, layout.chroma, layout.bitDepth);
    payload.resize(packedFrameSize(packed));
    pointPackedFrame(packed, payload.data(), payload.size());
    const int components = layout.chroma == ZIDIZAZ_CHROMA_MONO ? 1 : 3;
    const std::size_t sampleBytes = layout.bitDepth > 8 ? 2 : 1;
    for (int c = 0; c < components; ++c) {
        const libav::PlanarLayout::Component& component = layout.components[c];
        auto* to = static_cast<std::uint8_t*>(packed.data[c]);
        const std::uint8_t* end = c + 1 < components ? static_cast<std::uint8_t*>(packed.data[c + 1]) : payload.data() + payload.size();
        const auto rowBytes = static_cast<std::size_t>(packed.stride[c]);
        const std::size_t rows = static_cast<std::size_t>(end - to) / rowBytes;
        const std::size_t samples = rowBytes / sampleBytes;
        for (std::size_t row = 0; row < rows; ++row) {
            const std::uint8_t* from = frame.data[component.plane] + component.offset +
                                       static_cast<std::ptrdiff_t>(row) * frame.linesize[component.plane];
            if (static_cast<std::size_t>(component.step) == sampleBytes) {
                std::memcpy(to, from, rowBytes);
            } else {
                for (std::size_t x = 0; x < samples; ++x) {
                    std::memcpy(to + x * sampleBytes, from + static_cast<std::ptrdiff_t>(x) * component.step, sampleBytes);
                }
            }
            to += rowBytes;
        }
    }
}

MediaClip::MediaClip(InputFile& file, const std::string& path, std::optional<int> videoStream, bool randomAccess,
                     std::vector<std::uint8_t> alreadyRead, const MediaReaderOptions& limits)
    : file_(file), videoStream_(videoStream), limits_(limits) {
    const off_t position = ::lseek(file_.fd(), 0, SEEK_CUR);
    seekable_ = position >= static_cast<off_t>(alreadyRead.size());
    if (seekable_) {
        fileStart_ = position - static_cast<off_t>(alreadyRead.size());
    } else {
        alreadyRead_ = std::move(alreadyRead);
        randomAccess = false;
    }
    decoded_ = libav::allocateFrame();
    packet_ = libav::allocatePacket();
    reader_ = openReader();
    converter_ = std::make_unique<MediaFrameFilter>(reader_->decodedFormat());
    layout_ = *libav::layoutTakenStraight(converter_->filteredFormat());

    description_.path = path;
    description_.videoStream = videoStream;
    description_.colourSpace = colourSpaceName(layout_);
    description_.chroma = layout_.chroma;
    description_.bitDepth = layout_.bitDepth;
    description_.filteredExtension =
        filteredContainerExtension(reader_->container(), reader_->videoStreamIndex(), path);

    std::vector<MediaReader::PacketPlace> places;
    if (randomAccess) {
        places = reader_->indexVideoPackets();
        reader_ = openReader();
    }
    // The first frame gives what the description still lacks: the size
    // and range of the pictures, and where the film's frames begin.
    if (!decodeToCount(0)) throw CliError(reader_->name() + " gives no frame of video that could be decoded");
    const std::int64_t firstPts = decoded_->pts;
    description_.width = decoded_->width;
    description_.height = decoded_->height;
    description_.range = libav::isFullRange(converter_->filteredFormat(), decoded_->color_range) ? ZIDIZAZ_RANGE_FULL
                                                                                                : ZIDIZAZ_RANGE_LIMITED;
    // The shape of the pixels and the fields as the command writes them: the
    // first picture's, else what the container and the stream state.
    AVRational pixel = decoded_->sample_aspect_ratio;
    if (pixel.num <= 0 || pixel.den <= 0) {
        pixel = av_guess_sample_aspect_ratio(const_cast<AVFormatContext*>(&reader_->container()),
                                             const_cast<AVStream*>(&reader_->videoStream()), nullptr);
    }
    tune::setSampleAspect(description_, pixel.num, pixel.den);
    description_.interlacing = interlacedVideoWarning(filmFieldOrder(reader_->decoder().field_order, *decoded_));
    // As a YUV4MPEG2 clip's is on opening.
    if (!description_.interlacing.empty()) warn(description_.interlacing);
    if (!randomAccess) return;

    // Frame N is the N-th timestamp in order, from the first frame the
    // decoder shows; packets before it (and those only decoded, not shown)
    // give no frame of their own.
    std::vector<MediaReader::PacketPlace> shown;
    for (const MediaReader::PacketPlace& place : places) {
        if (!place.discarded) shown.push_back(place);
    }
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
    indexed_ = (timed || decodingTimed) && !framePts_.empty() && framePts_.front() == firstPts &&
               std::adjacent_find(framePts_.begin(), framePts_.end()) == framePts_.end();
    // The timestamps a packet does carry must be among those.
    for (const MediaReader::PacketPlace& place : shown) {
        if (!indexed_ || place.pts == AV_NOPTS_VALUE || place.pts < firstPts) continue;
        indexed_ = std::binary_search(framePts_.begin(), framePts_.end(), place.pts);
    }
    if (indexed_) {
        for (const MediaReader::PacketPlace& place : shown) {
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
        description_.frames = static_cast<std::int64_t>(framePts_.size());
    } else {
        framePts_.clear();
        description_.frames = static_cast<std::int64_t>(shown.size());
    }
    description_.frames = std::max<std::int64_t>(description_.frames, 1);
}

MediaClip::~MediaClip() = default;

std::unique_ptr<MediaReader> MediaClip::openReader() {
    if (!seekable_ && reader_) throw CliError(file_.name() + " is read once, forward: it cannot go back to an earlier frame");
    if (seekable_ && ::lseek(file_.fd(), fileStart_, SEEK_SET) < 0) {
        throw CliError("cannot go back to the start of " + file_.name());
    }
    MediaReaderOptions options = limits_;
    options.videoStream = videoStream_;
    options.otherStreams = false;
    // Read again, the film must keep the size its first picture had.
    if (description_.width > 0) options.frameSize = FrameSize{description_.width, description_.height};
    auto reader =
        std::make_unique<MediaReader>(descriptorBytes(file_.fd(), std::move(alreadyRead_)), file_.name(), options);
    current_ = -1;
    startKey_ = 0;
    sequentialNext_ = 0;
    return reader;
}

void MediaClip::keep(const AVFrame& frame, std::int64_t index) {
    const libav::FramePtr shown = converter_->pass(frame);
    packPlanes(*shown, layout_, currentPayload_);
    current_ = index;
}

bool MediaClip::nextFrame() {
    for (;;) {
        const MediaReader::Item item = reader_->next(*decoded_, *packet_);
        reader_->takeDamageReports();
        if (item == MediaReader::Item::kEnd) return false;
        if (item == MediaReader::Item::kPacket) {
            av_packet_unref(packet_.get());
            continue;
        }
        ++framesDecodedByLastRead_;
        return true;
    }
}

bool MediaClip::decodeToCount(std::int64_t index) {
    for (;;) {
        if (!nextFrame()) {
            framesRead_ = std::max(framesRead_, sequentialNext_);
            startKey_ = kNotInOrder;
            return false;
        }
        const std::int64_t number = sequentialNext_++;
        if (number == index) {
            keep(*decoded_, index);
            return true;
        }
    }
}

bool MediaClip::seekToKeyframe(std::size_t key) {
    current_ = -1;
    // A new reader, at the start; and one that has read nothing for a seek,
    // so that what it gives after it does not depend on what was read before.
    reader_ = openReader();
    if (key == 0) return true;
    startKey_ = kNotInOrder;
    const std::int64_t position = keyframePositions_[key];
    const bool sought = reader_->seeksByBytes() && position >= 0 ? reader_->seekToByte(position)
                                                                 : reader_->seekBefore(keyframeSeeks_[key]);
    if (!sought) return false;
    startKey_ = static_cast<std::int64_t>(key);
    inOrderNext_ = keyframes_[key];
    synced_ = false;
    return true;
}

bool MediaClip::decodeInOrder(std::int64_t index) {
    while (inOrderNext_ <= index) {
        if (!nextFrame()) break;
        const std::int64_t pts = decoded_->pts;
        if (!synced_) {
            // Frames shown before the keyframe but decoded after it refer to
            // frames before it, which this decoder has not seen: not ours.
            if (pts < framePts_[static_cast<std::size_t>(inOrderNext_)]) continue;
            // Where the container gives no time of its own to the keyframe,
            // its place in the list is only the earliest it can have: its
            // first picture tells where the frames go on from.
            const auto at = std::lower_bound(framePts_.begin(), framePts_.end(), pts);
            if (at == framePts_.end() || *at != pts) break;
            inOrderNext_ = at - framePts_.begin();
            synced_ = true;
            if (inOrderNext_ > index) break;
        }
        if (pts != framePts_[static_cast<std::size_t>(inOrderNext_)]) break;
        if (inOrderNext_++ == index) {
            keep(*decoded_, index);
            return true;
        }
    }
    startKey_ = kNotInOrder;
    return false;
}

std::size_t MediaClip::keyframeBefore(std::int64_t index) const {
    const auto after = std::upper_bound(keyframes_.begin(), keyframes_.end(), index);
    return after == keyframes_.begin() ? 0 : static_cast<std::size_t>(after - keyframes_.begin()) - 1;
}

void MediaClip::readFrame(std::int64_t index, std::vector<std::uint8_t>& payload) {
    framesDecodedByLastRead_ = 0;
    if (index == current_) {
        payload = currentPayload_;
        return;
    }
    if (!indexed_) {
        if (index < sequentialNext_ || startKey_ != 0) reader_ = openReader();
        if (!decodeToCount(index)) {
            throw CliError("--frame " + std::to_string(index) + ": " + file_.name() + " has only " +
                           std::to_string(framesRead_) + " frames (counted from 0)");
        }
        payload = currentPayload_;
        return;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= framePts_.size()) {
        throw CliError("--frame " + std::to_string(index) + ": " + file_.name() + " has only " +
                       std::to_string(framePts_.size()) + " frames (counted from 0)");
    }
    const std::size_t first = keyframeBefore(index);
    // Going on from the frame kept last gives what decoding afresh from the
    // same keyframe gives, only sooner.
    const bool goOn = current_ >= 0 && current_ < index && startKey_ == static_cast<std::int64_t>(first);
    bool found = goOn && (first == 0 ? decodeToCount(index) : decodeInOrder(index));
    for (std::size_t key = goOn ? first - (first > 0 ? 1 : 0) : first; !found && key > 0; --key) {
        found = seekToKeyframe(key) && decodeInOrder(index);
    }
    if (!found && !(goOn && first == 0)) {
        // From the start, counted as the filter command counts.
        seekToKeyframe(0);
        found = decodeToCount(index);
    }
    if (!found) {
        throw CliError("cannot decode frame " + std::to_string(index) + " of " + file_.name() +
                       ": decoded from its start, as the filter command decodes it, it gives only " +
                       std::to_string(framesRead_) + " frames");
    }
    payload = currentPayload_;
}

std::optional<double> MediaClip::frameSeconds(std::int64_t index) const {
    if (!indexed_ || index < 0 || static_cast<std::size_t>(index) >= framePts_.size()) return std::nullopt;
    return reader_->filmSeconds(framePts_[static_cast<std::size_t>(index)]);
}

}  // namespace zidizaz::cli
