#include "cli/filter_command.h"

#include <exception>
#include <memory>
#include <thread>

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

namespace zidizaz::cli {
namespace {

// One frame in flight: the bytes as read and, when the frame is selected,
// the filtered bytes. Slots circulate reader -> filter -> writer -> reader,
// so the buffers are allocated once for the stream.
struct FrameSlot {
    RawFrame input;
    RawFrame output;
    bool filtered = false;
};

using SlotQueue = BoundedQueue<std::unique_ptr<FrameSlot>>;

// Enough slots for one frame being read, one filtered and two being written.
constexpr std::size_t kSlotsInFlight = 4;

// Reads frames ahead on its own thread while the current one is filtered, so
// that reading the stream overlaps with the filter. An error ends the stream
// after the frames read before it; the filter stage rethrows it there.
class FrameReadStage {
public:
    FrameReadStage(FrameReader& reader, SlotQueue& freeSlots, SlotQueue& readSlots)
        : reader_(reader), freeSlots_(freeSlots), readSlots_(readSlots), thread_([this] { run(); }) {}
    ~FrameReadStage() { thread_.join(); }

    void rethrowError() const {
        if (error_) std::rethrow_exception(error_);
    }

private:
    void run() {
        try {
            while (std::optional<std::unique_ptr<FrameSlot>> slot = freeSlots_.pop()) {
                if (!reader_.readFrame((*slot)->input)) break;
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

// Writes finished frames on its own thread, in order, and hands their slots
// back to the reader. An error (a full disk, a closed pipe) cancels the run.
class FrameWriteStage {
public:
    FrameWriteStage(FrameWriter& writer, SlotQueue& writeSlots, SlotQueue& freeSlots)
        : writer_(writer), writeSlots_(writeSlots), freeSlots_(freeSlots), thread_([this] { run(); }) {}
    ~FrameWriteStage() { join(); }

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

}  // namespace

int runFilterCommand(const CommandLine& commandLine) {
    InputFile inputFile(commandLine.input);
    const std::optional<std::uint64_t> inputBytes = inputFile.remainingBytes();
    OutputFile outputFile(commandLine.output, inputFile.fd());

    InputStream input(inputFile.fd(), inputFile.name());
    OutputStream output(outputFile.fd(), outputFile.name());
    StreamSource source = openStreamSource(input, commandLine.rawYc);
    ThreadPool pool(commandLine.threadCount());
    FramePipeline pipeline(*source.codec, commandLine.settings, pool);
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
        SlotQueue freeSlots(kSlotsInFlight), readSlots(kSlotsInFlight), writeSlots(kSlotsInFlight);
        for (std::size_t i = 0; i < kSlotsInFlight; ++i) freeSlots.push(std::make_unique<FrameSlot>());
        {
            FrameWriteStage writeStage(writer, writeSlots, freeSlots);
            {
                FrameReadStage readStage(*source.reader, freeSlots, readSlots);
                try {
                    while (std::optional<std::unique_ptr<FrameSlot>> slot = readSlots.pop()) {
                        FrameSlot& frame = **slot;
                        // Frames outside --frames keep their exact bytes: no conversion round trip.
                        frame.filtered = commandLine.frames.contains(frames);
                        if (frame.filtered) {
                            pipeline.filter(frame.input, frame.output);
                            ++filteredFrames;
                        }
                        ++frames;
                        if (!writeSlots.push(std::move(*slot))) break;
                        progress.frameDone(frames);
                    }
                } catch (...) {
                    // Wake both stages so that they can be joined.
                    freeSlots.cancel();
                    readSlots.cancel();
                    writeSlots.cancel();
                    throw;
                }
                // Whatever ended the loop, the reader must stop before it is joined.
                freeSlots.cancel();
                readSlots.cancel();
                writeSlots.close();
                writeStage.join();
                writeStage.rethrowError();
                readStage.rethrowError();
            }
        }
        output.flush();
        outputFile.commit();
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
