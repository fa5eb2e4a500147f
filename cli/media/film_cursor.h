// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A film read on from any of its frames, for the tuner, the snapshot and a
// run over a range of frames: readers opened afresh on its file, each at the
// start or at a keyframe of the film's index, and the number each picture
// they give has in the whole film, counted as the filter command counts
// decoded frames from 0.
//
// Frame N is decoded from the keyframe before it, and taken only where every
// frame from that keyframe on came out at the time the list gives it.
// Otherwise (a packet the decoder refused, a keyframe that decodes only with
// the frames before it, a container that seeks elsewhere) the keyframe
// before that is tried, and in the end the film is decoded from its start,
// frames counted as the filter command counts them. (Whether the decoder
// flags a picture as concealed can change from run to run when it decodes
// several frames at once; the pictures themselves do not, so only they
// count.) A film without a list is always decoded from its start.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cli/io/input_file.h"
#include "cli/media/film_index.h"
#include "cli/media/media_reader.h"

namespace zidizaz::cli {

class FilmCursor {
public:
    // Opens the first reader, at the start of `file` (from where its
    // descriptor is, less `alreadyRead`: the bytes taken from it to see what
    // it is). A file that cannot seek (a pipe) has that one reader only.
    // Throws CliError.
    FilmCursor(InputFile& file, std::vector<std::uint8_t> alreadyRead, const MediaReaderOptions& options);
    ~FilmCursor();
    FilmCursor(const FilmCursor&) = delete;
    FilmCursor& operator=(const FilmCursor&) = delete;

    bool seekable() const { return seekable_; }
    // The reader in use: another one once the cursor moved.
    MediaReader& reader() { return *reader_; }
    const MediaReader& reader() const { return *reader_; }
    // Readers opened so far: tells the one in use from those before it.
    std::int64_t readersOpened() const { return readersOpened_; }

    // The video stream's packets, read to the end by the reader in use
    // without decoding; a new reader is then opened at the start.
    std::vector<MediaReader::PacketPlace> listVideoPackets();
    // Of a file that can seek: lists its video packets, decodes its first
    // picture to see where its frames begin, and from then on places frames
    // by that list where it is listed (FilmIndex::listed), which it returns.
    // The reader is then a new one at the start. Throws CliError where not a
    // picture can be decoded.
    bool listFrames();
    // The list frames are placed by from now on (a listed one: see
    // FilmIndex::listed); without, they are counted from the start.
    void useIndex(FilmIndex index) { index_ = std::move(index); }
    const FilmIndex& index() const { return index_; }

    enum class Item {
        kFrame,   // a picture: frame() is its number in the film
        kPacket,  // a packet of another stream
        kEnd,
        // A picture that is not where the list has it: the reader has to be
        // moved before it reads on.
        kAstray,
    };
    // Reads on from where the reader is. (Pictures shown before the
    // keyframe sought but decoded after it are set aside.)
    Item next(AVFrame& frame, AVPacket& packet);
    // The number of the picture next() gave last; -1 before one.
    std::int64_t frame() const { return frame_; }
    // Whether the reader in use reads from the film's start, its frames
    // counted (as opposed to from a keyframe, in the order of the list).
    bool fromTheStart() const { return startKey_ == 0; }

    // Decodes frame `index` into `frame` (`packet` is room to read into):
    // on from where the reader is while no keyframe lies between (which
    // gives what decoding afresh from the keyframe gives, only sooner), else
    // afresh from the keyframe before it, the keyframes before that, the
    // start. The packets of other streams read on the way go to `passOn`,
    // which may take them (av_packet_move_ref); the rest are unreferenced.
    // False when decoded from its start the film has no frame `index`, or
    // decodes no further than frames before it.
    bool moveTo(std::int64_t index, AVFrame& frame, AVPacket& packet, const std::function<void(AVPacket&)>& passOn);

    // Pictures the readers decoded, so far.
    std::int64_t picturesDecoded() const { return picturesDecoded_; }
    // The most frames the film was found to have when decoded to its end
    // from its start (0 before it was).
    std::int64_t framesRead() const { return framesRead_; }

    // What MediaReader::setWakeDescriptors does, to the reader in use and
    // those opened after it.
    void setWakeDescriptors(std::vector<int> fds);
    // From any thread: the reader in use stops reading at its next read, as
    // MediaReader::requestStop has it, and so do those opened after it.
    void requestStop() { stopRequested_.store(true); }
    // On the reading thread: whether a stop was asked for, or a wake
    // descriptor ended a read.
    bool stopped() const { return stopRequested_.load() || reader_->stopped(); }

private:
    void openReader();
    bool seekToKeyframe(std::size_t key);
    bool readTo(std::int64_t index, AVFrame& frame, AVPacket& packet, const std::function<void(AVPacket&)>& passOn);

    InputFile& file_;
    std::int64_t fileStart_ = 0;
    bool seekable_ = false;
    std::vector<std::uint8_t> alreadyRead_;  // of a pipe, for the one reader it has
    MediaReaderOptions options_;
    std::vector<int> wakeDescriptors_;
    std::atomic<bool> stopRequested_{false};
    std::unique_ptr<MediaReader> reader_;
    std::int64_t readersOpened_ = 0;
    FilmIndex index_;

    // How the reader has read since it last moved: counting frames from the
    // start of the film, or in the order of the list from a keyframe; or
    // neither, once it met the end or a picture out of order.
    enum class Mode { kCounting, kInOrder, kSpent };
    Mode mode_ = Mode::kCounting;
    std::size_t startKey_ = 0;     // the keyframe it started from (0: the start)
    std::int64_t nextFrame_ = 0;   // the frame it gives next (in order, before the first: the earliest it can be)
    bool synced_ = false;          // in order: its first picture seen
    std::int64_t frame_ = -1;
    std::int64_t picturesDecoded_ = 0;
    std::int64_t framesRead_ = 0;
};

}  // namespace zidizaz::cli
