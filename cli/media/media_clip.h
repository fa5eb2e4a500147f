// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A video file read in any order, for the tuner and the snapshot: on
// opening, the video stream's packets are listed (without decoding: see
// FilmIndex), so that frame N, counted as the filter command counts decoded
// frames from 0, is found by its timestamp; it is then decoded from the
// keyframe before it (see FilmCursor). What comes out is exactly the
// picture the filter command filters as frame N, converted as it converts it
// and laid out as a YUV4MPEG2 frame's planes. A film whose frames carry no
// timestamps of their own is decoded from its start instead.
//
// Frame N depends on N alone, never on the frames asked for before: it is
// decoded on from the frame before only where no keyframe lies between,
// which gives what decoding it afresh from that keyframe gives.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/io/input_file.h"
#include "cli/media/film_cursor.h"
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
    std::int64_t framesRead() const { return cursor_.framesRead(); }
    // The pictures the decoder gave for the last readFrame(): how far it
    // had to decode to find the frame.
    std::int64_t framesDecodedByLastRead() const { return framesDecodedByLastRead_; }

private:
    void keep(const AVFrame& frame, std::int64_t index);

    InputFile& file_;
    FilmCursor cursor_;
    std::unique_ptr<MediaFrameFilter> converter_;
    libav::PlanarLayout layout_;
    tune::ClipDescription description_;
    libav::FramePtr decoded_;
    libav::PacketPtr packet_;
    // The frame last kept (-1: none).
    std::int64_t current_ = -1;
    std::vector<std::uint8_t> currentPayload_;
    std::int64_t framesDecodedByLastRead_ = 0;
};

// The planes of `frame` (of `layout`) packed as a YUV4MPEG2 frame's: Y,
// then Cb, then Cr, rows back to back, samples of two bytes above 8 bits.
void packPlanes(const AVFrame& frame, const libav::PlanarLayout& layout, std::vector<std::uint8_t>& payload);

}  // namespace zidizaz::cli
