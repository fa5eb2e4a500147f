// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// YUV4MPEG2 and raw YcPixel streams as a run's source, filter and sink
// (cli/run/frame_run.h): a frame is its stream bytes (RawFrame), read by
// the stream's reader (cli/y4m/stream_source.h), filtered in place where
// --frames selects it, and written back as it came otherwise, byte for
// byte. Its buffers circulate, allocated once for the stream.
//
// Planar frames go through the library band by band, so one lane keeps
// every thread busy, taking two frames a call from four threads on; raw
// YcPixel frames take the whole-frame passes, which leave cores idle at
// their barriers, so with enough threads two lanes filter two frames at
// once, each on its share of the threads (cli/base/run_memory.h).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "cli/io/byte_stream.h"
#include "cli/io/output_file.h"
#include "cli/run/frame_range.h"
#include "cli/run/frame_run.h"
#include "cli/run/frame_stages.h"
#include "cli/y4m/frame_writer.h"
#include "cli/y4m/raw_frame.h"
#include "cli/y4m/stream_source.h"

namespace zidizaz::cli {

class StreamFrameSource : public FrameSource<RawFrame> {
public:
    // `inputBytes`: the input's length where known, for the progress line's
    // total. `range`: the frames read on, the others read past (those before
    // it) or left unread (those after).
    StreamFrameSource(InputStream& input, StreamSource source, std::optional<std::uint64_t> inputBytes,
                      std::optional<FrameRange> range = std::nullopt);

    const StreamSource& stream() const { return source_; }

    bool read(Unit& unit) override;
    void setWakeDescriptors(std::vector<int> fds) override { input_.setWakeDescriptors(std::move(fds)); }
    std::optional<std::int64_t> expectedFrames() const override;
    std::string truncation() const override { return truncation_; }
    // A stream of no frame is written as the header it is; one cut inside
    // its first frame is no result.
    std::string whyNoFrames() const override { return truncation_; }
    const char* whatItIs() const override { return "stream"; }

private:
    // Throws CliError where the stream ended before the range's frames.
    void refuseUnreachedRange() const;

    InputStream& input_;
    StreamSource source_;
    std::optional<std::uint64_t> inputBytes_;
    std::optional<FrameRange> range_;
    // Estimated again after every frame read, from the bytes the frames
    // have taken so far (frame headers may carry parameters).
    std::atomic<std::int64_t> expectedFrames_{0};
    std::string truncation_;
};

class StreamFrameFilter : public FrameFilter<RawFrame> {
public:
    StreamFrameFilter(const FrameCodec& codec, const zidizaz_settings& settings, int threads, zidizaz_isa isa);

    Lanes makeLanes(ThreadTally& threads, Say say) override;
    int framesPerCall() const override;
    // Units that circulate between reader, lanes and writer.
    std::size_t circulatingUnits() const;

    // Whether the frame holds codes above its depth's largest, and a warning
    // the first time a frame does. Once warned, frames are looked at only
    // when `mustKnow`.
    bool checkCodesAboveMaximum(const RunUnit<RawFrame>& unit, bool mustKnow);

private:
    bool planar() const { return codec_.planarFormat().has_value(); }

    const FrameCodec& codec_;
    zidizaz_settings settings_;
    int threads_;
    zidizaz_isa isa_;
    Say say_;
    std::mutex warning_;
    std::atomic<bool> codesAboveMaximumReported_{false};
};

class StreamFrameSink : public FrameSink<RawFrame> {
public:
    // Writes the stream header, where the stream has one.
    StreamFrameSink(OutputFile& file, OutputStream& output, const std::optional<std::string>& streamHeader);

    void write(RunUnit<RawFrame>& unit) override { writer_.writeFrame(unit.payload); }
    void finish() override {}
    void commit() override;

private:
    OutputFile& file_;
    OutputStream& output_;
    FrameWriter writer_;
};

}  // namespace zidizaz::cli
