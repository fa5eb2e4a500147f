// SPDX-License-Identifier: BSD-2-Clause
#include "cli/filter_command.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/run/bounded_queue.h"
#include "cli/io/byte_stream.h"
#include "cli/base/cli_error.h"
#include "cli/source_choice.h"
#include "cli/y4m/code_range.h"
#include "cli/process/diagnostics.h"
#include "cli/run/frame_pipeline.h"
#include "cli/run/media_functions.h"
#include "cli/media/media_run.h"
#include "cli/y4m/frame_writer.h"
#include "cli/io/input_file.h"
#include "cli/io/output_file.h"
#include "cli/run/progress.h"
#include "cli/run/run_ending.h"
#include "cli/run/stage_thread.h"
#include "cli/base/run_memory.h"
#include "cli/y4m/stream_source.h"
#include "cli/process/termination_signals.h"
#include "cli/run/thread_tally.h"
#include "cli/process/wake_pipe.h"

namespace zidizaz::cli {
namespace {

// One frame in flight: its number and its bytes, filtered in place when the
// frame is selected. Slots circulate reader -> filter -> writer -> reader,
// so their buffers are allocated once for the stream.
struct FrameSlot {
    std::int64_t index = 0;
    RawFrame frame;
    bool filtered = false;
};

using SlotQueue = BoundedQueue<std::unique_ptr<FrameSlot>>;

// Besides its filter threads a run has a reader and a writer.
constexpr int kServiceThreads = 2;

// How the reading of a stream ended, when not at its end.
struct ReadEnding {
    bool stopped = false;         // by a wake descriptor: Ctrl-C, or the run cancelled
    std::string truncation;       // the input ends inside a frame: what the reader said
};

// Reads frames ahead on its own thread while earlier ones are filtered, so
// that reading the stream overlaps with the filter. Whatever ends the
// reading ends the stream after the frames read before it.
class FrameReadStage {
public:
    FrameReadStage(FrameReader& reader, InputStream& input, int interruptFd, SlotQueue& freeSlots,
                   SlotQueue& readSlots, std::function<void()> afterFrame, ThreadTally& threads)
        : reader_(reader), freeSlots_(freeSlots), readSlots_(readSlots), afterFrame_(std::move(afterFrame)) {
        std::vector<int> wakeFds{cancel_.readFd()};
        if (interruptFd >= 0) wakeFds.push_back(interruptFd);
        input.setWakeDescriptors(std::move(wakeFds));
        thread_ = std::make_unique<StageThread>(threads, [this] {
            read();
            readSlots_.close();
        }, [this] { readSlots_.close(); });
    }
    // The reader may be waiting for input that never comes (an idle pipe):
    // it is woken first. At the end of a run it has finished already.
    ~FrameReadStage() {
        cancel_.wake();
        freeSlots_.cancel();
    }

    // Once its thread is joined.
    const ReadEnding& ending() const { return ending_; }
    StageThread& thread() { return *thread_; }

private:
    void read() {
        try {
            while (std::optional<std::unique_ptr<FrameSlot>> slot = freeSlots_.pop()) {
                if (!reader_.readFrame((*slot)->frame)) break;
                (*slot)->index = reader_.framesRead() - 1;
                afterFrame_();
                if (!readSlots_.push(std::move(*slot))) break;
            }
        } catch (const ReadInterrupted&) {
            ending_.stopped = true;
        } catch (const TruncatedInput& truncation) {
            ending_.truncation = truncation.what();
        }
    }

    FrameReader& reader_;
    SlotQueue& freeSlots_;
    SlotQueue& readSlots_;
    std::function<void()> afterFrame_;
    WakePipe cancel_;
    ReadEnding ending_;
    std::unique_ptr<StageThread> thread_;  // last: it runs on the members above
};

// Writes finished frames on its own thread and hands their slots back to the
// reader. An error (a full disk, a closed pipe) cancels the run.
class FrameWriteStage {
public:
    FrameWriteStage(FrameWriter& writer, SlotQueue& writeSlots, SlotQueue& freeSlots, ThreadTally& threads)
        : writer_(writer), writeSlots_(writeSlots), freeSlots_(freeSlots) {
        thread_ = std::make_unique<StageThread>(threads, [this] { write(); }, [this] {
            writeSlots_.cancel();
            freeSlots_.cancel();
        });
    }
    // Left by an exception (a thread refused after this one), the writer
    // would wait for ever for frames: it is cancelled first.
    ~FrameWriteStage() { writeSlots_.cancel(); }

    StageThread& thread() { return *thread_; }

private:
    void write() {
        while (std::optional<std::unique_ptr<FrameSlot>> slot = writeSlots_.pop()) {
            writer_.writeFrame((*slot)->frame);
            freeSlots_.push(std::move(*slot));
        }
    }

    FrameWriter& writer_;
    SlotQueue& writeSlots_;
    SlotQueue& freeSlots_;
    std::unique_ptr<StageThread> thread_;  // last: it runs on the members above
};

// The filter lanes. Each takes the next frame read, filters it when --frames
// selects it, and hands it to the writer in stream order: a lane that
// finishes early waits for the frame before its own.
class FilterStage {
public:
    FilterStage(const CommandLine& commandLine, const FrameCodec& codec, ProgressReporter& progress,
                const std::atomic<std::int64_t>& totalFrames, SlotQueue& readSlots, SlotQueue& writeSlots,
                ThreadTally& threadTally)
        : commandLine_(commandLine),
          codec_(codec),
          progress_(progress),
          totalFrames_(totalFrames),
          readSlots_(readSlots),
          writeSlots_(writeSlots) {
        const int threads = commandLine.threadCount();
        const int lanes = laneCount(threads, codec.planarFormat().has_value());
        framesAtOnce_ = batchSize(threads, codec.planarFormat().has_value());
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
    zidizaz_isa isa() const { return pipelines_.front()->isa(); }

private:
    void runLane(FramePipeline& pipeline) {
        try {
            std::vector<std::unique_ptr<FrameSlot>> batch;
            while (std::optional<std::unique_ptr<FrameSlot>> first = readSlots_.pop()) {
                // With one lane, the frames read already go to the library
                // together (frames_ at most), which starts the bands of each
                // while the last ones of the frame before finish.
                batch.clear();
                batch.push_back(std::move(*first));
                while (static_cast<int>(batch.size()) < framesAtOnce_) {
                    std::optional<std::unique_ptr<FrameSlot>> next = readSlots_.tryPop();
                    if (!next) break;
                    batch.push_back(std::move(*next));
                }
                filterBatch(pipeline, batch);
                for (std::unique_ptr<FrameSlot>& slot : batch)
                    if (!pass(std::move(slot))) return;
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!error_) error_ = std::current_exception();
            cancelLocked();
        }
    }

    // Filters the frames of a batch that --frames selects, unless the
    // settings keep them as they are.
    void filterBatch(FramePipeline& pipeline, const std::vector<std::unique_ptr<FrameSlot>>& batch) {
        RawFrame* toFilter[ZIDIZAZ_MAX_FRAMES_PER_CALL];
        int count = 0;
        for (const std::unique_ptr<FrameSlot>& slot : batch) {
            FrameSlot& frame = *slot;
            // Frames outside --frames keep their exact bytes: no conversion round trip.
            frame.filtered = commandLine_.frames.contains(frame.index);
            if (!frame.filtered) continue;
            // Settings that change nothing keep the bytes too, unless codes
            // above the depth's largest are to be read as the largest.
            const bool codesAboveMaximum = checkCodesAboveMaximum(frame, pipeline.keepsFramesAsTheyAre());
            if (!pipeline.keepsFramesAsTheyAre() || codesAboveMaximum) toFilter[count++] = &frame.frame;
        }
        if (count > 0) pipeline.filter(toFilter, count);
    }

    // Hands a frame to the writer in stream order; false once the run is cancelled.
    bool pass(std::unique_ptr<FrameSlot> slot) {
        // Once pushed, the slot belongs to the writer: nothing of it is read after.
        const std::int64_t index = slot->index;
        const bool filtered = slot->filtered;
        std::unique_lock lock(mutex_);
        turn_.wait(lock, [&] { return cancelled_ || nextToWrite_ == index; });
        if (cancelled_) return false;
        if (!writeSlots_.push(std::move(slot))) {
            cancelLocked();
            return false;
        }
        if (filtered) ++filteredFrames_;
        ++nextToWrite_;
        progress_.setTotalFrames(totalFrames_.load());
        progress_.frameDone(nextToWrite_);
        turn_.notify_all();
        return true;
    }

    // Whether the frame holds codes above its depth's largest, and a warning
    // the first time a frame does. Once warned, frames are looked at only
    // when `mustKnow`.
    bool checkCodesAboveMaximum(const FrameSlot& slot, bool mustKnow) {
        const std::optional<PictureFormat> format = codec_.planarFormat();
        if (!format || (!mustKnow && codesAboveMaximumReported_.load())) return false;
        const std::optional<int> plane = planeWithCodesAboveMaximum(*format, slot.frame.payload.data());
        if (!plane) return false;
        std::lock_guard lock(mutex_);
        if (codesAboveMaximumReported_.exchange(true)) return true;
        static constexpr const char* kPlanes[] = {"Y", "Cb", "Cr"};
        const int largest = (1 << format->bitDepth) - 1;
        progress_.clear();
        warn("frame " + std::to_string(slot.index) + ", plane " + kPlanes[*plane] + ": codes above " +
             std::to_string(largest) + ", the largest " + std::to_string(format->bitDepth) +
             "-bit code, are read as " + std::to_string(largest) +
             "; frames with such codes do not come back byte for byte, even with --threshold 0 (said once)");
        return true;
    }

    // Wakes the other lanes and the reader so that every thread can be joined.
    void cancelLocked() {
        cancelled_ = true;
        readSlots_.cancel();
        turn_.notify_all();
    }

    const CommandLine& commandLine_;
    const FrameCodec& codec_;
    ProgressReporter& progress_;
    const std::atomic<std::int64_t>& totalFrames_;
    SlotQueue& readSlots_;
    SlotQueue& writeSlots_;
    std::vector<std::unique_ptr<FramePipeline>> pipelines_;
    std::vector<std::thread> laneThreads_;
    std::mutex mutex_;
    std::condition_variable turn_;
    std::int64_t nextToWrite_ = 0;
    std::int64_t filteredFrames_ = 0;
    std::atomic<bool> codesAboveMaximumReported_{false};
    int framesAtOnce_ = 1;  // frames a lane hands to the library together
    bool cancelled_ = false;
    std::exception_ptr error_;
};

MediaRunOptions mediaRunOptions(const CommandLine& commandLine) {
    MediaRunOptions options;
    options.input = commandLine.input;
    options.output = commandLine.output;
    options.container = commandLine.container;
    options.encoder = commandLine.encoder;
    options.streams = commandLine.streams;
    options.videoStream = commandLine.videoStream;
    options.settings = commandLine.settings;
    options.allSelected = commandLine.frames.selectsAll();
    const FrameList frames = commandLine.frames;
    options.selected = [frames](std::int64_t index) { return frames.contains(index); };
    options.threads = commandLine.threads;
    options.isa = commandLine.isa;
    options.quiet = commandLine.quiet;
    return options;
}

}  // namespace

int runFilterCommand(const CommandLine& commandLine) {
    InputFile inputFile(commandLine.input);
    const std::optional<std::uint64_t> inputBytes = inputFile.remainingBytes();
    InputStream input(inputFile.fd(), inputFile.name());
    // A YUV4MPEG2 stream written as YUV4MPEG2 keeps the command's own reader
    // and writer, byte for byte; a video file, and a YUV4MPEG2 stream to be
    // encoded, go through FFmpeg's libraries.
    const std::vector<std::uint8_t> start = commandLine.rawYc ? std::vector<std::uint8_t>() : input.peek(kY4mSignatureBytes);
    const InputKind kind = inputKind(start, commandLine.rawYc.has_value());
    const bool encodedYuv4mpeg = kind == InputKind::kYuv4mpeg && !start.empty() && !commandLine.container.isY4m();
    if (kind == InputKind::kVideoFile || (encodedYuv4mpeg && mediaSupported())) {
        return mediaFunctions().runFilter(mediaRunOptions(commandLine), inputFile, input.takeBuffered());
    }
    refuseVideoStreamFor(kind, commandLine.videoStream);
    OutputFile outputFile(commandLine.output, inputFile.fd());
    OutputStream output(outputFile.fd(), outputFile.name());
    StreamSource source = openStreamSource(input, commandLine.rawYc);
    FrameWriter writer(output);
    if (source.streamHeader) writer.writeStreamHeader(*source.streamHeader);

    ProgressReporter::Options progressOptions;
    progressOptions.statusLine = !commandLine.quiet && stderrIsTerminal();
    progressOptions.summary = !commandLine.quiet;
    if (inputBytes) progressOptions.totalFrames = source.estimateFrames(*inputBytes);
    ProgressReporter progress(progressOptions, writeToStderr, monotonicSeconds);
    // The total is estimated again after every frame read, from the bytes the
    // frames have taken so far (frame headers may carry parameters).
    std::atomic<std::int64_t> totalFrames{progressOptions.totalFrames.value_or(0)};
    auto afterFrame = [&] {
        if (!inputBytes) return;
        const std::int64_t framesRead = source.reader->framesRead();
        totalFrames.store(source.estimateFrames(*inputBytes, framesRead, input.offset() - source.headerBytes));
    };

    std::int64_t frames = 0;
    std::int64_t filteredFrames = 0;
    ReadEnding ending;
    bool interrupted = false;
    try {
        const std::size_t slots = static_cast<std::size_t>(
            slotCount(framesAtOnce(commandLine.threadCount(), source.codec->planarFormat().has_value())));
        SlotQueue freeSlots(slots), readSlots(slots), writeSlots(slots);
        for (std::size_t i = 0; i < slots; ++i) freeSlots.push(std::make_unique<FrameSlot>());
        // Every thread that waits on a queue starts before the reader, which
        // may block in a read: a thread refused on the way cancels the queues
        // and joins what did start.
        ThreadTally threadTally(commandLine.threadCount(), kServiceThreads);
        FilterStage filterStage(commandLine, *source.codec, progress, totalFrames, readSlots, writeSlots, threadTally);
        warnOfFallback(commandLine.isa, filterStage.isa());
        // From here to the end of the output, the first Ctrl-C stops the
        // reading; the frames read are finished and kept.
        InterruptStop interruptStop;
        {
            FrameWriteStage writeStage(writer, writeSlots, freeSlots, threadTally);
            filterStage.startLanes(threadTally);
            FrameReadStage readStage(*source.reader, input, interruptStop.wakeFd(), freeSlots, readSlots, afterFrame,
                                     threadTally);
            filterStage.run();
            // Whatever ended the lanes, the writer finishes what it was given.
            freeSlots.cancel();
            writeSlots.close();
            writeStage.thread().join();
            writeStage.thread().rethrowError();
            filterStage.rethrowError();
            readStage.thread().join();
            readStage.thread().rethrowError();
            ending = readStage.ending();
        }
        frames = filterStage.frames();
        filteredFrames = filterStage.filteredFrames();
        interrupted = interruptStop.requested();
        if (const std::optional<int> status = endWithoutFrames(progress, frames, interrupted, ending.truncation)) {
            return *status;
        }
        output.flush();
        outputFile.commit();
    } catch (...) {
        progress.clear();
        throw;
    }

    RunEnding runEnding;
    runEnding.frames = frames;
    runEnding.filteredFrames = filteredFrames;
    runEnding.allSelected = commandLine.frames.selectsAll();
    runEnding.interrupted = interrupted;
    runEnding.truncation = ending.truncation;
    return sayHowTheRunEnded(progress, runEnding);
}

}  // namespace zidizaz::cli
