// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A film through FFmpeg's libraries as a run's source, filter and sink
// (cli/run/frame_run.h): the reader demuxes and decodes (MediaReader), the
// filter filters the decoded pictures --frames selects (MediaFrameFilter),
// the writer encodes and muxes (MediaWriter). Packets of the other streams
// travel with the frames as passengers, in the order they were read, so the
// writer interleaves them as they came; the decoder's words on damage
// travel as messages, said where they fall among the frames.
//
// The decoder and the encoder have their threads: the filter's come after
// them, at a lower priority, so that they fill the time the encoder leaves
// the cores idle rather than take it from the encoder.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/io/output_file.h"
#include "cli/media/libav.h"
#include "cli/media/media_frame_filter.h"
#include "cli/media/media_reader.h"
#include "cli/media/media_writer.h"
#include "cli/media/film_range.h"
#include "cli/run/frame_stages.h"

namespace zidizaz::cli {

// A frame's picture, or a passenger's packet.
struct FilmPayload {
    libav::FramePtr frame;
    libav::PacketPtr packet;
};
using FilmUnit = RunUnit<FilmPayload>;

class FilmFrameSource : public FrameSource<FilmPayload> {
public:
    // The whole film.
    explicit FilmFrameSource(MediaReader& reader);
    // Only the frames of a range (--range), with the packets of the other
    // streams that belong to it.
    explicit FilmFrameSource(FilmRangeReader& range);

    bool read(Unit& unit) override;
    void setWakeDescriptors(std::vector<int> fds) override;
    void stop() override;
    // As the container lists them, or its duration at the frame rate.
    std::optional<std::int64_t> expectedFrames() const override { return expectedFrames_; }
    std::string truncation() const override;
    std::string whyNoFrames() const override;
    std::vector<std::string> inputWarnings(std::int64_t frames, std::int64_t first) const override;
    const char* whatItIs() const override { return "film"; }

private:
    // Reads on until the reader gives something, into pending_.
    void readOn();
    // The reader the film is read with now (a range's may change).
    const MediaReader& reading() const { return whole_ ? *whole_ : range_->reader(); }

    MediaReader* whole_ = nullptr;
    FilmRangeReader* range_ = nullptr;
    std::optional<std::int64_t> expectedFrames_;
    // Said before the run started where the decoder states it; a DV film's
    // pictures are marked interlaced one by one.
    bool fieldOrderUntold_;
    bool ended_ = false;
    std::deque<Unit> pending_;
    libav::FramePtr frame_;
    libav::PacketPtr packet_;
};

class FilmFrameFilter : public FrameFilter<FilmPayload> {
public:
    // `width` x `height`: the video stream's stated size, which the
    // library's context starts with.
    FilmFrameFilter(MediaFrameFilter& frames, const zidizaz_settings& settings, int threads, zidizaz_isa isa,
                    int width, int height);

    // Lowers this thread's priority first: after the reader and the writer
    // started, which keep theirs.
    Lanes makeLanes(ThreadTally& threads, Say say) override;
    bool setsUpAfterStages() const override { return true; }
    int framesPerCall() const override;

private:
    MediaFrameFilter& frames_;
    zidizaz_settings settings_;
    int threads_;
    zidizaz_isa isa_;
    int width_;
    int height_;
};

class FilmFrameSink : public FrameSink<FilmPayload> {
public:
    FilmFrameSink(MediaWriter& writer, OutputFile& file) : writer_(writer), file_(file) {}

    void write(FilmUnit& unit) override;
    void finish() override;
    void commit() override { file_.commit(); }
    // Sound encoded anew whose decoder refused packets.
    std::vector<std::string> warnings() const override { return writer_.soundDamage(); }

private:
    MediaWriter& writer_;
    OutputFile& file_;
    std::int64_t frames_ = 0;
};

}  // namespace zidizaz::cli
