// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The journey of one selected frame through the command: stream bytes ->
// the library's filter -> stream bytes. A YUV4MPEG2 payload is handed to the
// library as the planar picture it is; a raw YcPixel payload is unpacked into
// pixels first. The pipeline owns the library's filter (its work memory and
// threads) and one spare payload. The threads start with the pipeline; the
// memory for frames is taken when the first frame comes, so that a stream
// header alone costs nothing, and is then kept: nothing is allocated per
// frame. The bits never depend on the number of threads or the level.

#include <vector>

#include "cli/y4m/frame_codec.h"
#include "cli/y4m/raw_frame.h"
#include "zidizaz/zidizaz.hpp"

namespace zidizaz::cli {

class FramePipeline {
public:
    // Throws zidizaz::Error when the library cannot be set up (memory, threads).
    FramePipeline(const FrameCodec& codec, const zidizaz_settings& settings, int threads, zidizaz_isa isa);

    // Replaces the bytes of `frame` with the filtered bytes. The buffer
    // they were in becomes the pipeline's spare, for the next frame.
    void filter(RawFrame& frame);
    // The same for several YUV4MPEG2 frames at once (up to
    // ZIDIZAZ_MAX_FRAMES_PER_CALL), so that the library starts the bands of
    // each while the last ones of the frame before finish; raw YcPixel
    // frames go one by one.
    void filter(RawFrame* const* frames, int count);

    // True when the settings give every frame back unchanged and the
    // stream's conversion gives every code back: then a frame's bytes are
    // its filtered bytes, and filter() need not see it. Not for p16
    // streams, whose conversion drops the low bits; a 10- or 12-bit frame
    // with codes above the depth's largest must still be filtered (the
    // conversion reads them as the largest), which the caller checks.
    bool keepsFramesAsTheyAre() const { return keepsFrames_; }

    // The steps on their own, for the snapshot: decode into source(), filter
    // source() into destination() with the given settings.
    void decode(const RawFrame& input);
    void filterDecoded(const zidizaz_settings& settings);
    const std::vector<zidizaz_yc_pixel>& source() const { return source_; }
    const std::vector<zidizaz_yc_pixel>& destination() const { return destination_; }

    // The level the library runs at (never Best).
    zidizaz_isa isa() const { return filter_.isa(); }

private:
    // Takes the memory for frames of the stream's size, once.
    void reserveFrames();

    const FrameCodec& codec_;
    zidizaz_settings settings_;
    bool keepsFrames_ = false;
    Filter filter_;
    bool reserved_ = false;
    std::vector<std::vector<std::uint8_t>> spares_;
    std::vector<zidizaz_yc_pixel> source_;
    std::vector<zidizaz_yc_pixel> destination_;
};

// Warns when the processor lacks the level asked for, so that a lower one runs.
void warnOfFallback(zidizaz_isa requested, zidizaz_isa running);

}  // namespace zidizaz::cli
