// SPDX-License-Identifier: BSD-2-Clause
#include "cli/run/stream_frames.h"

#include "cli/base/cli_error.h"
#include "cli/base/run_memory.h"
#include "cli/process/diagnostics.h"
#include "cli/run/frame_pipeline.h"
#include "cli/y4m/code_range.h"

namespace zidizaz::cli {

StreamFrameSource::StreamFrameSource(InputStream& input, StreamSource source, std::optional<std::uint64_t> inputBytes,
                                     std::optional<FrameRange> range)
    : input_(input), source_(std::move(source)), inputBytes_(inputBytes), range_(std::move(range)) {
    if (inputBytes_) expectedFrames_.store(source_.estimateFrames(*inputBytes_));
}

bool StreamFrameSource::read(Unit& unit) {
    for (;;) {
        // Past the range's last frame nothing more is read: a pipe's writer
        // need not send the rest.
        if (range_ && range_->last && source_.reader->framesRead() > *range_->last) return false;
        try {
            if (!source_.reader->readFrame(unit.payload)) {
                // The stream ended before the range did: no part of it is
                // the range asked for.
                if (range_ && truncation_.empty()) refuseUnreachedRange();
                return false;
            }
        } catch (const ReadInterrupted&) {
            // Ctrl-C, or the run cancelled: the stream ends after the frames read.
            return false;
        } catch (const TruncatedInput& truncation) {
            truncation_ = truncation.what();
            return false;
        }
        const std::int64_t framesRead = source_.reader->framesRead();
        if (inputBytes_) {
            expectedFrames_.store(source_.estimateFrames(*inputBytes_, framesRead, input_.offset() - source_.headerBytes));
        }
        // Frames before the range are read past.
        if (range_ && framesRead - 1 < range_->first) continue;
        unit.kind = Unit::Kind::kFrame;
        unit.index = framesRead - 1;
        return true;
    }
}

void StreamFrameSource::refuseUnreachedRange() const {
    // A range with a last frame stops the reading after it, so the stream
    // never ends inside one that was reached; one to the end needs only
    // its first frame.
    const std::int64_t frames = source_.reader->framesRead();
    if (!range_->last && frames > range_->first) return;
    throw CliError(range_->beyondTheEnd(input_.name(), frames));
}

std::optional<std::int64_t> StreamFrameSource::expectedFrames() const {
    if (!inputBytes_) return std::nullopt;
    if (!range_) return expectedFrames_.load();
    // Of the range: up to its last frame, or the stream's.
    std::int64_t last = expectedFrames_.load() - 1;
    if (range_->last) last = std::min(last, *range_->last);
    return std::max<std::int64_t>(last - range_->first + 1, 0);
}

namespace {

// A lane: its share of the threads, filtering the frames --frames selects,
// unless the settings keep them as they are.
class StreamFrameLane : public FrameFilterLane<RawFrame> {
public:
    StreamFrameLane(StreamFrameFilter& filter, std::unique_ptr<FramePipeline> pipeline)
        : filter_(filter), pipeline_(std::move(pipeline)) {}

    void filter(RunUnit<RawFrame>* const* frames, int count) override {
        RawFrame* toFilter[ZIDIZAZ_MAX_FRAMES_PER_CALL];
        int filtered = 0;
        for (int i = 0; i < count; ++i) {
            RunUnit<RawFrame>& frame = *frames[i];
            // Frames outside --frames keep their exact bytes: no conversion round trip.
            if (!frame.selected) continue;
            // Settings that change nothing keep the bytes too, unless codes
            // above the depth's largest are to be read as the largest.
            const bool keeps = pipeline_->keepsFramesAsTheyAre();
            const bool codesAboveMaximum = filter_.checkCodesAboveMaximum(frame, keeps);
            if (!keeps || codesAboveMaximum) toFilter[filtered++] = &frame.payload;
        }
        if (filtered > 0) pipeline_->filter(toFilter, filtered);
    }
    zidizaz_isa isa() const override { return pipeline_->isa(); }

private:
    StreamFrameFilter& filter_;
    std::unique_ptr<FramePipeline> pipeline_;
};

}  // namespace

StreamFrameFilter::StreamFrameFilter(const FrameCodec& codec, const zidizaz_settings& settings, int threads,
                                     zidizaz_isa isa)
    : codec_(codec), settings_(settings), threads_(threads), isa_(isa) {}

StreamFrameFilter::Lanes StreamFrameFilter::makeLanes(ThreadTally& threads, Say say) {
    say_ = std::move(say);
    const int lanes = laneCount(threads_, planar());
    Lanes made;
    for (int lane = 0; lane < lanes; ++lane) {
        // The first lane takes the odd thread out.
        const int laneThreads = threads_ / lanes + (lane < threads_ % lanes ? 1 : 0);
        made.push_back(std::make_unique<StreamFrameLane>(*this, threads.startInLibrary(laneThreads, [&] {
            return std::make_unique<FramePipeline>(codec_, settings_, laneThreads, isa_);
        })));
    }
    return made;
}

int StreamFrameFilter::framesPerCall() const { return batchSize(threads_, planar()); }

std::size_t StreamFrameFilter::circulatingUnits() const {
    return static_cast<std::size_t>(slotCount(framesAtOnce(threads_, planar())));
}

bool StreamFrameFilter::checkCodesAboveMaximum(const RunUnit<RawFrame>& unit, bool mustKnow) {
    const std::optional<PictureFormat> format = codec_.planarFormat();
    if (!format || (!mustKnow && codesAboveMaximumReported_.load())) return false;
    const std::optional<int> plane = planeWithCodesAboveMaximum(*format, unit.payload.payload.data());
    if (!plane) return false;
    std::lock_guard lock(warning_);
    if (codesAboveMaximumReported_.exchange(true)) return true;
    static constexpr const char* kPlanes[] = {"Y", "Cb", "Cr"};
    const int largest = (1 << format->bitDepth) - 1;
    say_("frame " + std::to_string(unit.index) + ", plane " + kPlanes[*plane] + ": codes above " +
         std::to_string(largest) + ", the largest " + std::to_string(format->bitDepth) + "-bit code, are read as " +
         std::to_string(largest) +
         "; frames with such codes do not come back byte for byte, even with --threshold 0 (said once)");
    return true;
}

StreamFrameSink::StreamFrameSink(OutputFile& file, OutputStream& output, const std::optional<std::string>& streamHeader)
    : file_(file), output_(output), writer_(output) {
    if (streamHeader) writer_.writeStreamHeader(*streamHeader);
}

void StreamFrameSink::commit() {
    output_.flush();
    file_.commit();
}

}  // namespace zidizaz::cli
