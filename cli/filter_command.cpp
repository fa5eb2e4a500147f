#include "cli/filter_command.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/bounded_queue.h"
#include "cli/byte_stream.h"
#include "cli/cli_error.h"
#include "cli/diagnostics.h"
#include "cli/frame_pipeline.h"
#include "cli/frame_writer.h"
#include "cli/input_file.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "cli/stream_source.h"
#include "cli/thread_tally.h"

namespace zidizaz::cli {
namespace {

// One frame in flight: its number, the bytes as read and, when the frame is
// selected, the filtered bytes. Slots circulate reader -> filter -> writer ->
// reader, so the buffers are allocated once for the stream.
struct FrameSlot {
    std::int64_t index = 0;
    RawFrame input;
    RawFrame output;
    bool filtered = false;
};

using SlotQueue = BoundedQueue<std::unique_ptr<FrameSlot>>;

// Besides its filter threads a run has a reader and a writer.
constexpr int kServiceThreads = 2;

// Planar frames go through the library band by band, with no barrier
// between passes, so one frame at a time keeps every thread busy. Raw
// YcPixel frames take the whole-frame passes, which leave cores idle at the
// barriers between them, so with enough threads two such frames are
// filtered at once, each on its own share of the threads ("lanes"). Each
// lane owns a pipeline (about 50 MB at 1080p), so there are never more than two.
constexpr int kThreadsForTwoLanes = 8;

int laneCount(int threads, const FrameCodec& codec) {
    return threads >= kThreadsForTwoLanes && !codec.planarFormat() ? 2 : 1;
}

// Reads frames ahead on its own thread while earlier ones are filtered, so
// that reading the stream overlaps with the filter. An error ends the stream
// after the frames read before it; it is rethrown once those are written.
class FrameReadStage {
public:
    FrameReadStage(FrameReader& reader, SlotQueue& freeSlots, SlotQueue& readSlots, ThreadTally& threads)
        : reader_(reader), freeSlots_(freeSlots), readSlots_(readSlots), thread_(threads.start([this] { run(); })) {}
    ~FrameReadStage() { thread_.join(); }

    void rethrowError() const {
        if (error_) std::rethrow_exception(error_);
    }

private:
    void run() {
        try {
            while (std::optional<std::unique_ptr<FrameSlot>> slot = freeSlots_.pop()) {
                if (!reader_.readFrame((*slot)->input)) break;
                (*slot)->index = reader_.framesRead() - 1;
                if (!readSlots_.push(std::move(*slot))) break;
            }
        } catch (...) {
            error_ = std::current_exception();
        }
        readSlots_.close();
    }

    FrameReader& reader_;
    SlotQueue& freeSlots_;
    SlotQueue& readSlots_;
    std::exception_ptr error_;
    std::thread thread_;
};

// Writes finished frames on its own thread and hands their slots back to the
// reader. An error (a full disk, a closed pipe) cancels the run.
class FrameWriteStage {
public:
    FrameWriteStage(FrameWriter& writer, SlotQueue& writeSlots, SlotQueue& freeSlots, ThreadTally& threads)
        : writer_(writer), writeSlots_(writeSlots), freeSlots_(freeSlots), thread_(threads.start([this] { run(); })) {}
    // Left by an exception (a thread refused after this one), the writer
    // would wait for ever for frames: it is cancelled first.
    ~FrameWriteStage() {
        writeSlots_.cancel();
        join();
    }

    void join() {
        if (thread_.joinable()) thread_.join();
    }
    void rethrowError() const {
        if (error_) std::rethrow_exception(error_);
    }

private:
    void run() {
        try {
            while (std::optional<std::unique_ptr<FrameSlot>> slot = writeSlots_.pop()) {
                const FrameSlot& frame = **slot;
                writer_.writeFrame(frame.filtered ? frame.output : frame.input);
                freeSlots_.push(std::move(*slot));
            }
        } catch (...) {
            error_ = std::current_exception();
            writeSlots_.cancel();
            freeSlots_.cancel();
        }
    }

    FrameWriter& writer_;
    SlotQueue& writeSlots_;
    SlotQueue& freeSlots_;
    std::exception_ptr error_;
    std::thread thread_;
};

// The filter lanes. Each takes the next frame read, filters it when --frames
// selects it, and hands it to the writer in stream order: a lane that
// finishes early waits for the frame before its own.
class FilterStage {
public:
    FilterStage(const CommandLine& commandLine, const FrameCodec& codec, ProgressReporter& progress,
                SlotQueue& readSlots, SlotQueue& writeSlots, ThreadTally& threadTally)
        : commandLine_(commandLine), progress_(progress), readSlots_(readSlots), writeSlots_(writeSlots) {
        const int threads = commandLine.threadCount();
        const int lanes = laneCount(threads, codec);
        for (int lane = 0; lane < lanes; ++lane) {
            // The first lane takes the odd thread out.
            const int laneThreads = threads / lanes + (lane < threads % lanes ? 1 : 0);
            pipelines_.push_back(threadTally.startInLibrary(laneThreads, [&] {
                return std::make_unique<FramePipeline>(codec, commandLine.settings, laneThreads, commandLine.isa);
            }));
        }
    }
    // Left by an exception (the reader refused), the lanes waiting for frames are cancelled.
    ~FilterStage() {
        readSlots_.cancel();
        for (std::thread& lane : laneThreads_) lane.join();
    }

    // Starts every lane but the first, which run() takes on the calling thread.
    void startLanes(ThreadTally& threadTally) {
        for (std::size_t lane = 1; lane < pipelines_.size(); ++lane) {
            laneThreads_.push_back(threadTally.start([this, lane] { runLane(*pipelines_[lane]); }));
        }
    }

    // Runs until the frames run out or the run is cancelled.
    void run() {
        runLane(*pipelines_[0]);
        for (std::thread& lane : laneThreads_) lane.join();
        laneThreads_.clear();
    }

    void rethrowError() const {
        if (error_) std::rethrow_exception(error_);
    }
    std::int64_t frames() const { return nextToWrite_; }
    std::int64_t filteredFrames() const { return filteredFrames_; }
    Isa isa() const { return pipelines_.front()->isa(); }

private:
    void runLane(FramePipeline& pipeline) {
        try {
            while (std::optional<std::unique_ptr<FrameSlot>> slot = readSlots_.pop()) {
                FrameSlot& frame = **slot;
                // Frames outside --frames keep their exact bytes: no conversion round trip.
                frame.filtered = commandLine_.frames.contains(frame.index);
                if (frame.filtered) pipeline.filter(frame.input, frame.output);

                // Once pushed, the slot belongs to the writer: nothing of it is read after.
                const std::int64_t index = frame.index;
                const bool filtered = frame.filtered;
                std::unique_lock lock(mutex_);
                turn_.wait(lock, [&] { return cancelled_ || nextToWrite_ == index; });
                if (cancelled_) return;
                if (!writeSlots_.push(std::move(*slot))) {
                    cancelLocked();
                    return;
                }
                if (filtered) ++filteredFrames_;
                ++nextToWrite_;
                progress_.frameDone(nextToWrite_);
                turn_.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!error_) error_ = std::current_exception();
            cancelLocked();
        }
    }

    // Wakes the other lanes and the reader so that every thread can be joined.
    void cancelLocked() {
        cancelled_ = true;
        readSlots_.cancel();
        turn_.notify_all();
    }

    const CommandLine& commandLine_;
    ProgressReporter& progress_;
    SlotQueue& readSlots_;
    SlotQueue& writeSlots_;
    std::vector<std::unique_ptr<FramePipeline>> pipelines_;
    std::vector<std::thread> laneThreads_;
    std::mutex mutex_;
    std::condition_variable turn_;
    std::int64_t nextToWrite_ = 0;
    std::int64_t filteredFrames_ = 0;
    bool cancelled_ = false;
    std::exception_ptr error_;
};

}  // namespace

int runFilterCommand(const CommandLine& commandLine) {
    InputFile inputFile(commandLine.input);
    const std::optional<std::uint64_t> inputBytes = inputFile.remainingBytes();
    OutputFile outputFile(commandLine.output, inputFile.fd());

    InputStream input(inputFile.fd(), inputFile.name());
    OutputStream output(outputFile.fd(), outputFile.name());
    StreamSource source = openStreamSource(input, commandLine.rawYc);
    FrameWriter writer(output);
    if (source.streamHeader) writer.writeStreamHeader(*source.streamHeader);

    ProgressReporter::Options progressOptions;
    progressOptions.statusLine = !commandLine.quiet && stderrIsTerminal();
    progressOptions.summary = !commandLine.quiet;
    if (inputBytes) progressOptions.totalFrames = source.estimateFrames(*inputBytes);
    ProgressReporter progress(progressOptions, writeToStderr, monotonicSeconds);

    std::int64_t frames = 0;
    std::int64_t filteredFrames = 0;
    try {
        // One slot being read, one per lane being filtered, two being written.
        const std::size_t slots = static_cast<std::size_t>(laneCount(commandLine.threadCount(), *source.codec)) + 3;
        SlotQueue freeSlots(slots), readSlots(slots), writeSlots(slots);
        for (std::size_t i = 0; i < slots; ++i) freeSlots.push(std::make_unique<FrameSlot>());
        // Every thread that waits on a queue starts before the reader, which
        // may block in a read that nothing can interrupt: a thread refused on
        // the way cancels the queues and joins what did start, never the reader.
        ThreadTally threadTally(commandLine.threadCount(), kServiceThreads);
        FilterStage filterStage(commandLine, *source.codec, progress, readSlots, writeSlots, threadTally);
        warnOfFallback(commandLine.isa, filterStage.isa());
        {
            FrameWriteStage writeStage(writer, writeSlots, freeSlots, threadTally);
            filterStage.startLanes(threadTally);
            FrameReadStage readStage(*source.reader, freeSlots, readSlots, threadTally);
            filterStage.run();
            // Whatever ended the lanes, the reader must stop before it is joined
            // and the writer finish what it was given.
            freeSlots.cancel();
            readSlots.cancel();
            writeSlots.close();
            writeStage.join();
            writeStage.rethrowError();
            filterStage.rethrowError();
            readStage.rethrowError();
        }
        output.flush();
        outputFile.commit();
        frames = filterStage.frames();
        filteredFrames = filterStage.filteredFrames();
    } catch (...) {
        progress.clear();
        throw;
    }

    progress.finish(frames, filteredFrames);
    if (!commandLine.frames.selectsAll() && filteredFrames == 0 && frames > 0) {
        warn("--frames selected none of the " + std::to_string(frames) + " frames of the stream");
    }
    return 0;
}

}  // namespace zidizaz::cli
