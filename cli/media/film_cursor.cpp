// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/film_cursor.h"

#include <unistd.h>

#include <algorithm>

#include "cli/base/cli_error.h"

namespace zidizaz::cli {

FilmCursor::FilmCursor(InputFile& file, std::vector<std::uint8_t> alreadyRead, const MediaReaderOptions& options)
    : file_(file), options_(options) {
    const off_t position = ::lseek(file_.fd(), 0, SEEK_CUR);
    seekable_ = position >= static_cast<off_t>(alreadyRead.size());
    if (seekable_) {
        fileStart_ = position - static_cast<off_t>(alreadyRead.size());
    } else {
        alreadyRead_ = std::move(alreadyRead);
    }
    openReader();
}

FilmCursor::~FilmCursor() = default;

void FilmCursor::openReader() {
    if (!seekable_ && reader_) throw CliError(file_.name() + " is read once, forward: it cannot go back to an earlier frame");
    if (seekable_ && ::lseek(file_.fd(), fileStart_, SEEK_SET) < 0) {
        throw CliError("cannot go back to the start of " + file_.name());
    }
    MediaReaderOptions options = options_;
    // Read again, the film must keep the size its first picture had.
    if (reader_ && reader_->frameSize()) options.frameSize = reader_->frameSize();
    if (options.frameSize) options_.frameSize = options.frameSize;
    reader_ = std::make_unique<MediaReader>(descriptorBytes(file_.fd(), std::move(alreadyRead_)), file_.name(), options);
    ++readersOpened_;
    if (!wakeDescriptors_.empty()) reader_->setWakeDescriptors(wakeDescriptors_);
    mode_ = Mode::kCounting;
    startKey_ = 0;
    nextFrame_ = 0;
    frame_ = -1;
}

std::vector<MediaReader::PacketPlace> FilmCursor::listVideoPackets() {
    std::vector<MediaReader::PacketPlace> places = reader_->indexVideoPackets();
    openReader();
    return places;
}

bool FilmCursor::listFrames() {
    std::vector<MediaReader::PacketPlace> places = listVideoPackets();
    libav::FramePtr frame = libav::allocateFrame();
    libav::PacketPtr packet = libav::allocatePacket();
    if (!moveTo(0, *frame, *packet, [](AVPacket&) {})) {
        throw CliError(reader_->name() + " gives no frame of video that could be decoded");
    }
    FilmIndex index(places, frame->pts);
    if (index.listed()) index_ = std::move(index);
    openReader();
    return index_.listed();
}

void FilmCursor::setWakeDescriptors(std::vector<int> fds) {
    wakeDescriptors_ = std::move(fds);
    reader_->setWakeDescriptors(wakeDescriptors_);
}

FilmCursor::Item FilmCursor::next(AVFrame& frame, AVPacket& packet) {
    for (;;) {
        if (mode_ == Mode::kSpent) return Item::kAstray;
        // Passed on here, on the reading thread: the reader in use may be
        // replaced at any call.
        if (stopRequested_.load()) reader_->requestStop();
        const MediaReader::Item item = reader_->next(frame, packet);
        if (item == MediaReader::Item::kPacket) return Item::kPacket;
        if (item == MediaReader::Item::kEnd) {
            if (mode_ == Mode::kCounting) framesRead_ = std::max(framesRead_, nextFrame_);
            mode_ = Mode::kSpent;
            return Item::kEnd;
        }
        ++picturesDecoded_;
        if (mode_ == Mode::kCounting) {
            frame_ = nextFrame_++;
            return Item::kFrame;
        }
        const std::int64_t pts = frame.pts;
        if (!synced_) {
            // Frames shown before the keyframe but decoded after it refer to
            // frames before it, which this decoder has not seen: not ours.
            if (pts < index_.framePts(nextFrame_)) continue;
            // Where the container gives no time of its own to the keyframe,
            // its place in the list is only the earliest it can have: its
            // first picture tells where the frames go on from.
            const std::optional<std::int64_t> at = index_.frameAt(pts);
            if (!at) break;
            nextFrame_ = *at;
            synced_ = true;
        }
        if (nextFrame_ >= index_.frames() || pts != index_.framePts(nextFrame_)) break;
        frame_ = nextFrame_++;
        return Item::kFrame;
    }
    mode_ = Mode::kSpent;
    return Item::kAstray;
}

bool FilmCursor::seekToKeyframe(std::size_t key) {
    // A new reader, at the start; and one that has read nothing for a seek,
    // so that what it gives after it does not depend on what was read before.
    openReader();
    if (key == 0) return true;
    mode_ = Mode::kSpent;
    const std::int64_t position = index_.keyframePosition(key);
    const bool sought = reader_->seeksByBytes() && position >= 0 ? reader_->seekToByte(position)
                                                                 : reader_->seekBefore(index_.keyframeSeek(key));
    if (!sought) return false;
    mode_ = Mode::kInOrder;
    startKey_ = key;
    nextFrame_ = index_.keyframe(key);
    synced_ = false;
    return true;
}

bool FilmCursor::readTo(std::int64_t index, AVFrame& frame, AVPacket& packet,
                        const std::function<void(AVPacket&)>& passOn) {
    for (;;) {
        switch (next(frame, packet)) {
            case Item::kPacket:
                passOn(packet);
                av_packet_unref(&packet);
                continue;
            case Item::kFrame:
                if (frame_ == index) return true;
                if (frame_ < index) continue;
                // The keyframe's first picture lies after the frame.
                mode_ = Mode::kSpent;
                return false;
            case Item::kEnd:
            case Item::kAstray:
                return false;
        }
    }
}

bool FilmCursor::moveTo(std::int64_t index, AVFrame& frame, AVPacket& packet,
                        const std::function<void(AVPacket&)>& passOn) {
    const bool listed = index_.listed();
    const std::size_t first = listed ? index_.keyframeBefore(index) : 0;
    const bool goOn = mode_ != Mode::kSpent && nextFrame_ <= index && startKey_ == first;
    const bool wasCounting = mode_ == Mode::kCounting;
    const std::size_t tried = startKey_;
    if (goOn && readTo(index, frame, packet, passOn)) return true;
    // Counted from the start, the film has no such frame.
    if (goOn && wasCounting) return false;
    if (listed) {
        for (std::size_t key = first; key > 0 && !stopped(); --key) {
            if (goOn && key == tried) continue;
            if (seekToKeyframe(key) && readTo(index, frame, packet, passOn)) return true;
        }
    }
    if (stopped()) return false;
    // From the start, counted as the filter command counts.
    seekToKeyframe(0);
    return readTo(index, frame, packet, passOn);
}

}  // namespace zidizaz::cli
