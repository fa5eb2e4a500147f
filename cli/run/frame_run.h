// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The one run of the filter command, for every format: a reader stage
// (the source), the filter's lanes (the first on the calling thread), a
// writer stage (the sink), with bounded queues between them.
//
//   source -> [read] -> lanes, in batches -> [in order] -> [write] -> sink
//
// The filter's lanes are set up first, before the reader and the writer
// start, unless the filter asks for them after (FrameFilter::setsUpAfterStages).
// The reader numbers the units as it reads them, and the lanes hand them
// on in that order, whichever lane finishes first; a frame keeps its own
// number in the whole input beside that, so that a source may start
// further on than frame 0. Messages and passengers (packets of other
// streams) take their place among the frames. The first Ctrl-C stops the
// reading; what was read is filtered and written, and the output finished.
// A stage that fails cancels the queues, so that every stage ends; its
// error is thrown again once they are joined, the writer's first, then the
// filter's, then the reader's.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/process/diagnostics.h"
#include "cli/process/termination_signals.h"
#include "cli/process/wake_pipe.h"
#include "cli/run/bounded_queue.h"
#include "cli/run/frame_pipeline.h"
#include "cli/run/frame_stages.h"
#include "cli/run/progress.h"
#include "cli/run/run_ending.h"
#include "cli/run/stage_thread.h"
#include "cli/run/thread_tally.h"

namespace zidizaz::cli {

struct RunShape {
    // Threads for the tally's message (--threads as the run counts them).
    int threads = 0;
    zidizaz_isa isa = ZIDIZAZ_ISA_BEST;  // asked for: a lower one is warned of
    // --frames: whether frame N is filtered.
    bool allSelected = true;
    std::function<bool(std::int64_t)> selected;
    // Units in each queue between two stages, at most: frames, passengers and
    // messages alike.
    std::size_t queuedUnits = 16;
    // Where not 0, exactly so many units exist and circulate reader ->
    // filter -> writer -> reader, their buffers allocated once for the run;
    // else each unit read is a new one.
    std::size_t circulatingUnits = 0;
};

// Besides the filter's threads a run has a reader and a writer.
inline constexpr int kRunServiceThreads = 2;

// What the stages did, once they ended.
struct RunCounts {
    std::int64_t frames = 0;          // written
    std::int64_t firstFrame = 0;      // the input's number of the first one written
    std::int64_t filteredFrames = 0;  // of them
};

template <typename Payload>
class FrameRun {
public:
    using Unit = RunUnit<Payload>;
    using UnitPtr = std::unique_ptr<Unit>;

    FrameRun(FrameSource<Payload>& source, FrameFilter<Payload>& filter, FrameSink<Payload>& sink,
             const RunShape& shape, ProgressReporter& progress)
        : source_(source),
          filter_(filter),
          sink_(sink),
          shape_(shape),
          progress_(progress),
          spares_(std::max<std::size_t>(shape.circulatingUnits, 1)),
          read_(shape.circulatingUnits > 0 ? shape.circulatingUnits : shape.queuedUnits),
          written_(shape.circulatingUnits > 0 ? shape.circulatingUnits : shape.queuedUnits) {
        for (std::size_t i = 0; i < shape.circulatingUnits; ++i) spares_.push(std::make_unique<Unit>());
    }

    // Runs the stages to their end; throws what one of them threw.
    RunCounts run(ThreadTally& threads, const InterruptStop& interrupt) {
        // The lanes outlive their threads, which are joined on every way out.
        typename FrameFilter<Payload>::Lanes lanes;
        const bool lanesFirst = !filter_.setsUpAfterStages();
        if (lanesFirst) lanes = setUpLanes(threads);
        StageThread writer(threads, [this] { write(); }, [this] {
            written_.cancel();
            read_.cancel();
            spares_.cancel();
        });
        // Whatever ends this run, the stages are woken before they are joined.
        struct Wake {
            FrameRun& run;
            ~Wake() { run.cancelAll(); }
        };
        const Wake wakeWriter{*this};
        std::vector<int> wakeFds{cancel_.readFd()};
        if (interrupt.wakeFd() >= 0) wakeFds.push_back(interrupt.wakeFd());
        source_.setWakeDescriptors(std::move(wakeFds));
        StageThread reader(threads, [this, &interrupt] {
            read(interrupt);
            read_.close();
        }, [this] { read_.close(); });
        const Wake wakeReader{*this};

        std::vector<std::unique_ptr<StageThread>> laneThreads;
        std::exception_ptr laneError;
        try {
            if (!lanesFirst) lanes = setUpLanes(threads);
            for (std::size_t lane = 1; lane < lanes.size(); ++lane) {
                FrameFilterLane<Payload>& each = *lanes[lane];
                laneThreads.push_back(std::make_unique<StageThread>(
                    threads, [this, &each] { runLane(each); }, [this] { cancelLanes(); }));
            }
            runLane(*lanes.front());
        } catch (...) {
            // The first lane failed, or the lanes could not be set up (a
            // thread refused): the lanes that did start are cancelled.
            laneError = std::current_exception();
            cancelLanes();
        }
        for (std::unique_ptr<StageThread>& lane : laneThreads) lane->join();
        // Lanes end when the reader ended (the queue closed) or the run was
        // cancelled; whatever ended them well, the writer finishes what it
        // was given.
        bool laneFailed = laneError != nullptr;
        for (std::unique_ptr<StageThread>& lane : laneThreads) laneFailed = laneFailed || lane->failed();
        if (laneFailed) written_.cancel();
        spares_.cancel();
        written_.close();
        writer.join();
        cancelAll();
        reader.join();
        writer.rethrowError();
        if (laneError) std::rethrow_exception(laneError);
        for (std::unique_ptr<StageThread>& lane : laneThreads) lane->rethrowError();
        reader.rethrowError();
        return counts_;
    }

private:
    typename FrameFilter<Payload>::Lanes setUpLanes(ThreadTally& threads) {
        typename FrameFilter<Payload>::Lanes lanes = filter_.makeLanes(threads, [this](const std::string& text) {
            std::lock_guard lock(progressMutex_);
            progress_.clear();
            warn(text);
        });
        warnOfFallback(shape_.isa, lanes.front()->isa());
        return lanes;
    }

    void read(const InterruptStop& interrupt) {
        std::uint64_t sequence = 0;
        for (;;) {
            if (interrupt.requested()) source_.stop();
            UnitPtr unit;
            if (shape_.circulatingUnits > 0) {
                std::optional<UnitPtr> spare = spares_.pop();
                if (!spare) return;
                unit = std::move(*spare);
            } else {
                unit = std::make_unique<Unit>();
            }
            if (!source_.read(*unit)) return;
            unit->sequence = sequence++;
            if (!read_.push(std::move(unit))) return;
        }
    }

    void runLane(FrameFilterLane<Payload>& lane) {
        std::vector<UnitPtr> batch;
        std::vector<Unit*> frames;
        const int framesPerCall = filter_.framesPerCall();
        while (std::optional<UnitPtr> first = read_.pop()) {
            // The units read by now go to the library together (the others
            // between the frames keep their place), so that it starts on
            // the next frame while the last bands of one finish.
            batch.clear();
            frames.clear();
            batch.push_back(std::move(*first));
            int count = batch.back()->kind == Unit::Kind::kFrame ? 1 : 0;
            while (count < framesPerCall) {
                std::optional<UnitPtr> next = read_.tryPop();
                if (!next) break;
                if ((*next)->kind == Unit::Kind::kFrame) ++count;
                batch.push_back(std::move(*next));
            }
            for (UnitPtr& unit : batch) {
                if (unit->kind != Unit::Kind::kFrame) continue;
                unit->selected = shape_.allSelected || shape_.selected(unit->index);
                frames.push_back(unit.get());
            }
            if (!frames.empty()) lane.filter(frames.data(), static_cast<int>(frames.size()));
            for (UnitPtr& unit : batch)
                if (!pass(std::move(unit))) return;
        }
    }

    // Hands a unit to the writer in the order read; false once the run is cancelled.
    bool pass(UnitPtr unit) {
        // Once pushed, the unit belongs to the writer: nothing of it is read after.
        const std::uint64_t sequence = unit->sequence;
        std::unique_lock lock(turnMutex_);
        turn_.wait(lock, [&] { return lanesCancelled_ || nextToPass_ == sequence; });
        if (lanesCancelled_) return false;
        if (!written_.push(std::move(unit))) {
            cancelLanesLocked();
            return false;
        }
        ++nextToPass_;
        turn_.notify_all();
        return true;
    }

    void write() {
        while (std::optional<UnitPtr> unit = written_.pop()) {
            Unit& each = **unit;
            switch (each.kind) {
                case Unit::Kind::kFrame: {
                    sink_.write(each);
                    if (counts_.frames == 0) counts_.firstFrame = each.index;
                    ++counts_.frames;
                    if (each.selected) ++counts_.filteredFrames;
                    std::lock_guard lock(progressMutex_);
                    if (const std::optional<std::int64_t> total = source_.expectedFrames()) {
                        progress_.setTotalFrames(*total);
                    }
                    progress_.frameDone(counts_.frames);
                    break;
                }
                case Unit::Kind::kPassenger:
                    sink_.write(each);
                    break;
                case Unit::Kind::kMessage: {
                    std::lock_guard lock(progressMutex_);
                    progress_.clear();
                    warn(each.message);
                    break;
                }
            }
            if (shape_.circulatingUnits > 0) spares_.push(std::move(*unit));
        }
        if (!written_.cancelled()) sink_.finish();
    }

    // Wakes the other lanes and the reader so that every thread can be joined.
    void cancelLanes() {
        std::lock_guard lock(turnMutex_);
        cancelLanesLocked();
    }
    void cancelLanesLocked() {
        lanesCancelled_ = true;
        read_.cancel();
        turn_.notify_all();
    }
    // The reader may be waiting for input that never comes (an idle pipe):
    // it is woken, and the queues given up.
    void cancelAll() {
        cancel_.wake();
        source_.stop();
        spares_.cancel();
        read_.cancel();
        written_.cancel();
    }

    FrameSource<Payload>& source_;
    FrameFilter<Payload>& filter_;
    FrameSink<Payload>& sink_;
    RunShape shape_;
    ProgressReporter& progress_;
    std::mutex progressMutex_;  // the writer's status line and the filter's warnings
    BoundedQueue<UnitPtr> spares_;
    BoundedQueue<UnitPtr> read_;
    BoundedQueue<UnitPtr> written_;
    WakePipe cancel_;
    std::mutex turnMutex_;
    std::condition_variable turn_;
    std::uint64_t nextToPass_ = 0;
    bool lanesCancelled_ = false;
    RunCounts counts_;  // the writer's
};

// Runs `source` through `filter` into `sink`, then says how the run ended:
// a run that wrote no frame commits nothing; one that did commits the
// output and says what it holds. The progress is shown on a terminal and
// summed up, unless `quiet`. Returns the exit status; throws CliError or
// BrokenPipe (the status line cleared first).
template <typename Payload>
int runFrames(FrameSource<Payload>& source, FrameFilter<Payload>& filter, FrameSink<Payload>& sink,
              const RunShape& shape, bool quiet) {
    ProgressReporter::Options progressOptions;
    progressOptions.statusLine = !quiet && stderrIsTerminal();
    progressOptions.summary = !quiet;
    progressOptions.totalFrames = source.expectedFrames();
    ProgressReporter progress(progressOptions, writeToStderr, monotonicSeconds);
    RunCounts counts;
    bool interrupted = false;
    try {
        ThreadTally threads(shape.threads, kRunServiceThreads);
        FrameRun<Payload> run(source, filter, sink, shape, progress);
        // From here to the end of the output, the first Ctrl-C stops the
        // reading; the frames read are finished and kept.
        InterruptStop interruptStop;
        counts = run.run(threads, interruptStop);
        interrupted = interruptStop.requested();
        if (const std::optional<int> status =
                endWithoutFrames(progress, counts.frames, interrupted, source.whyNoFrames())) {
            return *status;
        }
        sink.commit();
    } catch (...) {
        progress.clear();
        throw;
    }
    RunEnding ending;
    ending.frames = counts.frames;
    ending.firstFrame = counts.firstFrame;
    ending.filteredFrames = counts.filteredFrames;
    ending.allSelected = shape.allSelected;
    ending.whatWasRead = source.whatItIs();
    ending.interrupted = interrupted;
    ending.inputWarnings = source.inputWarnings(counts.frames, counts.firstFrame);
    for (std::string& warning : sink.warnings()) ending.inputWarnings.push_back(std::move(warning));
    ending.truncation = source.truncation();
    return sayHowTheRunEnded(progress, ending);
}

}  // namespace zidizaz::cli
