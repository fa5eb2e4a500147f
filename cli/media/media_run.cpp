// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/media_run.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <exception>
#include <thread>

#include "cli/base/cli_error.h"
#include "cli/process/diagnostics.h"
#include "cli/media/field_order.h"
#include "cli/media/media_reader.h"
#include "cli/media/planar_layout.h"
#include "cli/media/media_writer.h"
#include "cli/io/output_file.h"
#include "cli/process/termination_signals.h"
#include "cli/process/wake_pipe.h"
#include "cli/run/bounded_queue.h"
#include "cli/run/frame_pipeline.h"
#include "cli/media/media_frame_filter.h"
#include "cli/run/progress.h"
#include "cli/run/run_ending.h"
#include "cli/run/stage_thread.h"
#include "cli/run/thread_tally.h"

namespace zidizaz::cli {
namespace {

// What travels from the reader through the filter to the writer, in the
// order it was read.
struct MediaItem {
    enum class Kind { kFrame, kPacket, kMessage };
    Kind kind = Kind::kFrame;
    std::int64_t index = 0;  // of a frame: decoded frames counted from 0
    libav::FramePtr frame;
    libav::PacketPtr packet;
    std::string message;  // a warning on damage, shown where it falls among the frames
};

using ItemQueue = BoundedQueue<MediaItem>;

// Frames in flight between two stages; packets of the other streams and
// messages travel between them and take a place too.
constexpr std::size_t kQueueItems = 16;
// Besides the filter's threads a run has a reader and a writer, and the
// decoder's and encoder's own.
constexpr int kServiceThreads = 2;

void note(const std::string& text) { writeToStderr("zidizaz: " + text + "\n"); }

// Demuxes and decodes on its own thread.
class ReadStage {
public:
    ReadStage(MediaReader& reader, const InterruptStop& interrupt, ItemQueue& out, ThreadTally& threads)
        : reader_(reader), interrupt_(interrupt), out_(out) {
        std::vector<int> wakeFds{cancel_.readFd()};
        if (interrupt.wakeFd() >= 0) wakeFds.push_back(interrupt.wakeFd());
        reader_.setWakeDescriptors(std::move(wakeFds));
        thread_ = std::make_unique<StageThread>(threads, [this] {
            read();
            out_.close();
        }, [this] { out_.close(); });
    }
    ~ReadStage() {
        cancel_.wake();
        reader_.requestStop();
        out_.cancel();
    }

    StageThread& thread() { return *thread_; }

private:
    void read() {
        libav::FramePtr frame = libav::allocateFrame();
        libav::PacketPtr packet = libav::allocatePacket();
        for (;;) {
            if (interrupt_.requested()) reader_.requestStop();
            const MediaReader::Item item = reader_.next(*frame, *packet);
            for (std::string& report : reader_.takeDamageReports()) {
                MediaItem message;
                message.kind = MediaItem::Kind::kMessage;
                message.message = std::move(report);
                if (!out_.push(std::move(message))) return;
            }
            if (item == MediaReader::Item::kEnd) return;
            if (item == MediaReader::Item::kFrame && fieldOrderUntold_) {
                // Said before the run started where the decoder states it;
                // a DV film's pictures are marked interlaced one by one.
                fieldOrderUntold_ = false;
                MediaItem message;
                message.kind = MediaItem::Kind::kMessage;
                message.message = interlacedVideoWarning(filmFieldOrder(reader_.decoder().field_order, *frame));
                if (!message.message.empty() && !out_.push(std::move(message))) return;
            }
            MediaItem next;
            if (item == MediaReader::Item::kFrame) {
                next.kind = MediaItem::Kind::kFrame;
                next.index = reader_.framesDecoded() - 1;
                next.frame = std::exchange(frame, libav::allocateFrame());
            } else {
                next.kind = MediaItem::Kind::kPacket;
                next.packet = std::exchange(packet, libav::allocatePacket());
            }
            if (!out_.push(std::move(next))) return;
        }
    }

    MediaReader& reader_;
    const InterruptStop& interrupt_;
    ItemQueue& out_;
    bool fieldOrderUntold_ = reader_.decoder().field_order == AV_FIELD_UNKNOWN;
    WakePipe cancel_;
    std::unique_ptr<StageThread> thread_;  // last: it runs on the members above
};

// Encodes and muxes on its own thread; an error cancels the run.
class WriteStage {
public:
    WriteStage(MediaWriter& writer, ItemQueue& in, ItemQueue& upstream, ProgressReporter& progress,
               ThreadTally& threads)
        : writer_(writer), in_(in), progress_(progress) {
        thread_ = std::make_unique<StageThread>(threads, [this] { write(); }, [this, &upstream] {
            in_.cancel();
            upstream.cancel();
        });
    }
    ~WriteStage() { in_.cancel(); }

    StageThread& thread() { return *thread_; }
    std::int64_t frames() const { return frames_; }

private:
    void write() {
        while (std::optional<MediaItem> item = in_.pop()) {
            switch (item->kind) {
                case MediaItem::Kind::kFrame:
                    writer_.writeFrame(*item->frame);
                    ++frames_;
                    progress_.frameDone(frames_);
                    break;
                case MediaItem::Kind::kPacket:
                    writer_.writePacket(*item->packet);
                    break;
                case MediaItem::Kind::kMessage:
                    progress_.clear();
                    warn(item->message);
                    break;
            }
        }
        if (frames_ > 0) writer_.finish();
    }

    MediaWriter& writer_;
    ItemQueue& in_;
    ProgressReporter& progress_;
    std::int64_t frames_ = 0;
    std::unique_ptr<StageThread> thread_;  // last: it runs on the members above
};

// The frames the progress line counts to: as the container lists them, or
// its duration at the frame rate.
std::optional<std::int64_t> expectedFrames(const MediaReader& reader) {
    const AVStream& stream = reader.videoStream();
    if (stream.nb_frames > 0) return stream.nb_frames;
    const std::optional<double> duration = reader.durationSeconds();
    const AVRational rate = av_guess_frame_rate(const_cast<AVFormatContext*>(&reader.container()),
                                                const_cast<AVStream*>(&stream), nullptr);
    if (!duration || rate.num <= 0 || rate.den <= 0) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(*duration * av_q2d(rate)));
}

bool isRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Frames a call of the library takes at most; with the frames in flight
// between the stages, enough to keep every thread busy across the frames.
constexpr int kFramesPerCall = 4;

// How much lower the filter's threads run than the decoder's and encoder's.
constexpr int kFilterNiceness = 10;

void lowerFilterPriority() {
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    // Failing is harmless: the threads then only share the cores evenly.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), std::min(current + kFilterNiceness, 19));
}

// Filters the frames of `items` that the run selects, in one call of the
// library where they are taken straight; returns how many it filtered.
std::int64_t filterFrames(std::vector<MediaItem>& items, MediaFrameFilter& frameFilter, Filter& filter,
                          const MediaRunOptions& options) {
    std::vector<MediaItem*> selected;
    for (MediaItem& item : items) {
        if (item.kind != MediaItem::Kind::kFrame) continue;
        const AVFrame& picture = *item.frame;
        if (picture.width > 0 && picture.height > 0) filter.reserve(picture.width, picture.height);
        if (options.allSelected || options.selected(item.index)) {
            selected.push_back(&item);
        } else {
            item.frame = frameFilter.pass(picture);
        }
    }
    std::vector<const AVFrame*> pictures;
    for (MediaItem* item : selected) pictures.push_back(item->frame.get());
    std::vector<libav::FramePtr> results = frameFilter.filter(pictures, filter.get(), options.settings);
    for (std::size_t i = 0; i < selected.size(); ++i) selected[i]->frame = std::move(results[i]);
    return static_cast<std::int64_t>(selected.size());
}

}  // namespace

int runMediaFilter(const MediaRunOptions& options, InputFile& inputFile, std::vector<std::uint8_t> alreadyRead) {
    OutputFile outputFile(options.output, inputFile.fd());
    MediaReaderOptions readerOptions;
    readerOptions.videoStream = options.videoStream;
    readerOptions.otherStreams = !options.container.isY4m();
    MediaReader reader(descriptorBytes(inputFile.fd(), std::move(alreadyRead)), inputFile.name(), readerOptions);

    MediaFrameFilter frameFilter(reader.decodedFormat());
    MediaTarget target;
    target.fd = outputFile.fd();
    target.name = outputFile.name();
    target.url = options.output == "-" ? "pipe:" : options.output;
    target.seekable = isRegularFile(outputFile.fd());
    // --threads bounds the encoder's threads as the filter's, and -q quietens its library.
    EncoderSettings encoder = options.encoder;
    encoder.threads = options.threads;
    encoder.quiet = options.quiet;
    MediaWriter writer(reader.container(), reader.videoStreamIndex(), reader.decoder(), frameFilter.filteredFormat(),
                       options.container, encoder, options.streams, target);
    if (!options.quiet) {
        if (frameFilter.notice()) note(*frameFilter.notice());
        for (const std::string& notice : writer.notices()) note(notice);
    }
    // As for YUV4MPEG2 streams: what the filter does not do as the user may think.
    // (A film whose decoder does not state its field order is told of at its
    // first picture: see ReadStage.)
    const std::string interlaced = interlacedVideoWarning(reader.decoder().field_order);
    if (!interlaced.empty()) warn(interlaced);
    if (libav::layoutTakenStraight(frameFilter.filteredFormat())->bitDepth > 12) {
        warn(libav::pixelFormatName(frameFilter.filteredFormat()) +
             ": 16-bit samples are reduced to the 12-bit scale of the working format; the output keeps 16-bit codes "
             "but not their lowest bits, even where nothing is filtered");
    }

    ProgressReporter::Options progressOptions;
    progressOptions.statusLine = !options.quiet && stderrIsTerminal();
    progressOptions.summary = !options.quiet;
    progressOptions.totalFrames = expectedFrames(reader);
    ProgressReporter progress(progressOptions, writeToStderr, monotonicSeconds);

    const AVCodecParameters& video = *reader.videoStream().codecpar;
    std::int64_t frames = 0;
    std::int64_t filteredFrames = 0;
    bool interrupted = false;
    try {
        ThreadTally threadTally(options.threads, kServiceThreads);
        ItemQueue decoded(kQueueItems), filtered(kQueueItems);
        // From here to the end of the output, the first Ctrl-C stops the
        // reading; the frames read are finished and the container closed.
        InterruptStop interruptStop;
        {
            WriteStage writeStage(writer, filtered, decoded, progress, threadTally);
            ReadStage readStage(reader, interruptStop, decoded, threadTally);
            try {
                // The decoder and the encoder have their threads: the filter's
                // come after them, at a lower priority, so that they fill the
                // time the encoder leaves the cores idle rather than take it
                // from the encoder (this thread filters too, and the library's
                // threads take its priority).
                lowerFilterPriority();
                std::unique_ptr<Filter> filter = threadTally.startInLibrary(options.threads, [&] {
                    FilterOptions filterOptions;
                    filterOptions.max_width = std::max(video.width, 1);
                    filterOptions.max_height = std::max(video.height, 1);
                    filterOptions.threads = options.threads;
                    filterOptions.isa = options.isa;
                    return std::make_unique<Filter>(filterOptions);
                });
                warnOfFallback(options.isa, filter->isa());
                std::vector<MediaItem> items;
                while (std::optional<MediaItem> first = decoded.pop()) {
                    // The frames read by now go to the library together (with
                    // the packets between them, which keep their place), so
                    // that it starts on the next while the last bands of one
                    // finish.
                    items.clear();
                    items.push_back(std::move(*first));
                    int frames = items.back().kind == MediaItem::Kind::kFrame ? 1 : 0;
                    while (frames < kFramesPerCall) {
                        std::optional<MediaItem> next = decoded.tryPop();
                        if (!next) break;
                        if (next->kind == MediaItem::Kind::kFrame) ++frames;
                        items.push_back(std::move(*next));
                    }
                    filteredFrames += filterFrames(items, frameFilter, *filter, options);
                    bool open = true;
                    for (MediaItem& item : items) open = open && filtered.push(std::move(item));
                    if (!open) break;
                }
            } catch (...) {
                decoded.cancel();
                filtered.cancel();
                readStage.thread().join();
                writeStage.thread().join();
                writeStage.thread().rethrowError();
                readStage.thread().rethrowError();
                throw;
            }
            filtered.close();
            readStage.thread().join();
            writeStage.thread().join();
            writeStage.thread().rethrowError();
            readStage.thread().rethrowError();
            frames = writeStage.frames();
        }
        interrupted = interruptStop.requested();
        const std::string whyNone = !reader.truncation().empty()
                                        ? reader.truncation() + "; no whole frame before it"
                                        : reader.name() + " gives no frame of video that could be decoded";
        if (const std::optional<int> status = endWithoutFrames(progress, frames, interrupted, whyNone)) return *status;
        outputFile.commit();
    } catch (...) {
        progress.clear();
        throw;
    }

    RunEnding ending;
    ending.frames = frames;
    ending.filteredFrames = filteredFrames;
    ending.allSelected = options.allSelected;
    ending.whatWasRead = "film";
    ending.interrupted = interrupted;
    const std::int64_t damaged = reader.damagedFrames();
    if (damaged > 0) {
        ending.inputWarnings.push_back(reader.name() + " is damaged: the decoder met errors " + std::to_string(damaged) +
                                       (damaged == 1 ? " time" : " times") +
                                       " (the first are named above); the output holds every frame decoded, " +
                                       framesHeld(frames));
    }
    for (std::string& warning : writer.soundDamage()) ending.inputWarnings.push_back(std::move(warning));
    ending.truncation = reader.truncation();
    return sayHowTheRunEnded(progress, ending);
}

}  // namespace zidizaz::cli
