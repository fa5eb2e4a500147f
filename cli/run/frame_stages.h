// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What a run is made of, whatever the format: a source that reads units
// (frames, and what travels between them), the filter's lanes, and a sink
// that writes them (cli/run/frame_run.h drives the three). A format is one
// source or one sink; the payload is what its frames are made of: a
// stream's bytes (RawFrame) for YUV4MPEG2 and raw YcPixel streams, a
// decoded picture and the packets of the other streams for a film.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/run/thread_tally.h"
#include "zidizaz/zidizaz.h"

namespace zidizaz::cli {

// One thing that travels from the source through the filter to the sink,
// in the order it was read.
template <typename Payload>
struct RunUnit {
    enum class Kind {
        kFrame,      // a picture: filtered where --frames selects it
        kPassenger,  // for the sink as it came (a packet of another stream)
        kMessage,    // a warning, said where it falls among the frames
    };
    Kind kind = Kind::kFrame;
    // Of a frame: its number in the whole input, counted from 0 as --frames
    // counts, also where the source starts further on.
    std::int64_t index = 0;
    bool selected = false;  // set by the run: --frames selects the frame
    Payload payload;
    std::string message;
    std::uint64_t sequence = 0;  // set by the run: its place among the units read
};

template <typename Payload>
class FrameSource {
public:
    using Unit = RunUnit<Payload>;
    virtual ~FrameSource() = default;

    // The next unit into `unit`, whose buffers may be those of a unit
    // written before (see RunShape::circulatingUnits); false at the end,
    // also where the input was cut short (truncation()) or a wake
    // descriptor ended the reading. Throws CliError.
    virtual bool read(Unit& unit) = 0;
    // Descriptors that end a read waiting on a pipe when one becomes
    // readable: Ctrl-C, the run cancelled.
    virtual void setWakeDescriptors(std::vector<int> fds) = 0;
    // From any thread, once Ctrl-C came: the reading ends soon; what the
    // source holds already still comes.
    virtual void stop() {}

    // The frames the progress line counts to, as estimated now (from any thread).
    virtual std::optional<std::int64_t> expectedFrames() const = 0;
    // Once read to the end: where the input was cut short ("" where whole);
    // why a run that read no frame fails ("" where such a run is a result);
    // warnings on the input, with what an output of `frames` frames from
    // frame `first` on holds; what the messages call the input.
    virtual std::string truncation() const = 0;
    virtual std::string whyNoFrames() const = 0;
    virtual std::vector<std::string> inputWarnings(std::int64_t /*frames*/, std::int64_t /*first*/) const {
        return {};
    }
    virtual const char* whatItIs() const = 0;
};

// One lane of the filter: a share of the threads that filters a batch of
// frames at a time.
template <typename Payload>
class FrameFilterLane {
public:
    virtual ~FrameFilterLane() = default;
    // Filters the frames of the batch that are `selected`; the others go
    // out as the format passes them (a stream's exactly as they came).
    virtual void filter(RunUnit<Payload>* const* frames, int count) = 0;
    // The level the library runs at.
    virtual zidizaz_isa isa() const = 0;
};

template <typename Payload>
class FrameFilter {
public:
    using Lanes = std::vector<std::unique_ptr<FrameFilterLane<Payload>>>;
    // Says a warning of the filter's at once (the status line cleared first).
    using Say = std::function<void(const std::string&)>;
    virtual ~FrameFilter() = default;
    // Sets up the lanes, on the run's own thread (the first lane runs on
    // it). Throws CliError when a thread is refused.
    virtual Lanes makeLanes(ThreadTally& threads, Say say) = 0;
    // Whether makeLanes() comes once the reader and the writer run, rather
    // than before they start: where it changes what this thread passes on
    // to the threads it starts after (its priority).
    virtual bool setsUpAfterStages() const { return false; }
    // Frames a lane takes from the reader at once, at most.
    virtual int framesPerCall() const = 0;
};

template <typename Payload>
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A frame or a passenger, on the writer's thread. Throws CliError or BrokenPipe.
    virtual void write(RunUnit<Payload>& unit) = 0;
    // After the last unit, on the writer's thread, where the run was not
    // cancelled (Ctrl-C finishes the output): trailers, indexes.
    virtual void finish() = 0;
    // Once every stage has ended well, on the run's thread: the output put in place.
    virtual void commit() = 0;
    // Once finished: warnings on what the output holds, said with the input's.
    virtual std::vector<std::string> warnings() const { return {}; }
};

}  // namespace zidizaz::cli
