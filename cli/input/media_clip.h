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

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/input/input_file.h"
#include "cli/input/media_reader.h"
#include "cli/libav/planar_layout.h"
#include "tune/clip_source.h"

namespace zidizaz::cli {

class MediaFrameFilter;

class MediaClip : public tune::ClipSource {
public:
    // `randomAccess`: list the frames for seeking (a regular file); without
    // it the film is read once, forward (snapshot from a pipe), and the
    // description's frame count is 0 until its end. Throws CliError.
    // `alreadyRead`: bytes taken from the file to see what it is.
    MediaClip(InputFile& file, const std::string& path, std::optional<int> videoStream, bool randomAccess,
              std::vector<std::uint8_t> alreadyRead = {});
    ~MediaClip() override;

    const tune::ClipDescription& description() const override { return description_; }
    // Throws std::runtime_error (CliError) when the frame cannot be decoded.
    void readFrame(std::int64_t index, std::vector<std::uint8_t>& payload) override;
    std::optional<double> frameSeconds(std::int64_t index) const override;

    // Frames the film was found to have once read to its end forward.
    std::int64_t framesRead() const { return framesRead_; }

private:
    std::unique_ptr<MediaReader> openReader();
    // Decodes forward to the frame with timestamp `pts`; false when the
    // film passes it (or ends) without showing it.
    bool decodeUntil(std::int64_t pts);
    // Decodes forward to the frame counted `index` from the reader's start.
    bool decodeToCount(std::int64_t index);
    void keep(const AVFrame& frame, std::int64_t index);
    std::int64_t keyframeBefore(std::int64_t index) const;

    InputFile& file_;
    std::int64_t fileStart_ = 0;
    bool seekable_ = false;
    std::vector<std::uint8_t> alreadyRead_;  // of a pipe, for the one reader it has
    std::optional<int> videoStream_;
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
    // The frame last decoded, and the frame number the reader gives next
    // when it goes on from there (-1: unknown, after a seek not yet settled).
    std::int64_t current_ = -1;
    std::vector<std::uint8_t> currentPayload_;
    std::int64_t sequentialNext_ = 0;  // without the index: the next frame number
    std::int64_t framesRead_ = 0;
};

// The planes of `frame` (of `layout`) packed as a YUV4MPEG2 frame's: Y,
// then Cb, then Cr, rows back to back, samples of two bytes above 8 bits.
void packPlanes(const AVFrame& frame, const libav::PlanarLayout& layout, std::vector<std::uint8_t>& payload);

}  // namespace zidizaz::cli
