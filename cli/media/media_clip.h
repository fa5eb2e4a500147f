// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A video file read in any order, for the tuner and the snapshot: on
// opening, the video stream's packets are listed (without decoding), so
// that frame N, counted as the filter command counts decoded frames from 0,
// is found by its timestamp; it is then decoded from the keyframe before
// it. What comes out is exactly the picture the filter command filters as
// frame N, converted as it converts it and laid out as a YUV4MPEG2 frame's
// planes. A film whose frames carry no timestamps of their own is decoded
// from its start instead.
//
// Frame N depends on N alone, never on the frames asked for before: it is
// decoded from the keyframe before it, and taken only where every frame
// from that keyframe on came out at the time the list gives it. Otherwise
// (a packet the decoder refused, a keyframe that decodes only with the
// frames before it, a container that seeks elsewhere) the keyframe before
// that is tried, and in the end the film is decoded from its start, frames
// counted as the filter command counts them. (Whether the decoder flags a
// picture as concealed can change from run to run when it decodes several
// frames at once; the pictures themselves do not, so only they count.)

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/io/input_file.h"
#include "cli/media/media_reader.h"
#include "cli/media/planar_layout.h"
#include "tune/clip_source.h"

namespace zidizaz::cli {

class MediaFrameFilter;

class MediaClip : public tune::ClipSource {
public:
    // `randomAccess`: list the frames for seeking (a regular file); without
    // it the film is read once, forward (snapshot from a pipe), and the
    // description's frame count is 0 until its end. Throws CliError.
    // `alreadyRead`: bytes taken from the file to see what it is. `limits`:
    // the picture size limits of its readers (the command's by default).
    MediaClip(InputFile& file, const std::string& path, std::optional<int> videoStream, bool randomAccess,
              std::vector<std::uint8_t> alreadyRead = {}, const MediaReaderOptions& limits = {});
    ~MediaClip() override;

    const tune::ClipDescription& description() const override { return description_; }
    // Throws std::runtime_error (CliError) when the frame cannot be decoded.
    void readFrame(std::int64_t index, std::vector<std::uint8_t>& payload) override;
    std::optional<double> frameSeconds(std::int64_t index) const override;

    // Frames the film was found to have once read to its end forward.
    std::int64_t framesRead() const { return framesRead_; }
    // The pictures the decoder gave for the last readFrame(): how far it
    // had to decode to find the frame.
    std::int64_t framesDecodedByLastRead() const { return framesDecodedByLastRead_; }

private:
    std::unique_ptr<MediaReader> openReader();
    // The next frame from the reader (packets of other streams skipped);
    // false at the end. Counts what the decoder gives.
    bool nextFrame();
    // Decodes forward to the frame counted `index` from the reader's start.
    bool decodeToCount(std::int64_t index);
    // From keyframe `key` (an index into keyframes_): seeks there, or to
    // the start for the first.
    bool seekToKeyframe(std::size_t key);
    // Decodes forward to frame `index`, every frame whole and at its time in
    // the list from the keyframe sought on; false as soon as one is not.
    bool decodeInOrder(std::int64_t index);
    void keep(const AVFrame& frame, std::int64_t index);
    std::size_t keyframeBefore(std::int64_t index) const;

    InputFile& file_;
    std::int64_t fileStart_ = 0;
    bool seekable_ = false;
    std::vector<std::uint8_t> alreadyRead_;  // of a pipe, for the one reader it has
    std::optional<int> videoStream_;
    MediaReaderOptions limits_;
    std::unique_ptr<MediaReader> reader_;
    std::unique_ptr<MediaFrameFilter> converter_;
    libav::PlanarLayout layout_;
    tune::ClipDescription description_;
    bool indexed_ = false;
    std::vector<std::int64_t> framePts_;   // of frame N, in the order shown
    std::vector<std::int64_t> keyframes_;  // frame numbers of the keyframes, rising
    std::vector<std::int64_t> keyframePositions_;  // their packets' byte offsets (-1 unknown)
    std::vector<std::int64_t> keyframeSeeks_;      // the timestamps to seek to them by
    libav::FramePtr decoded_;
    libav::PacketPtr packet_;
    // The frame last kept (-1: none since the reader last moved).
    std::int64_t current_ = -1;
    std::vector<std::uint8_t> currentPayload_;
    // How the reader has read since it last moved: counting frames from the
    // start of the film, or from a keyframe in the order of the list (-1:
    // neither, it met something out of order).
    static constexpr std::int64_t kNotInOrder = -1;
    std::int64_t startKey_ = kNotInOrder;  // an index into keyframes_; 0 is the start
    std::int64_t sequentialNext_ = 0;      // counting from the start: the next frame number
    std::int64_t inOrderNext_ = 0;         // from a keyframe: the frame the list expects next
    bool synced_ = false;                  // from a keyframe: its first picture seen
    std::int64_t framesRead_ = 0;
    std::int64_t framesDecodedByLastRead_ = 0;
};

// The planes of `frame` (of `layout`) packed as a YUV4MPEG2 frame's: Y,
// then Cb, then Cr, rows back to back, samples of two bytes above 8 bits.
void packPlanes(const AVFrame& frame, const libav::PlanarLayout& layout, std::vector<std::uint8_t>& payload);

}  // namespace zidizaz::cli
