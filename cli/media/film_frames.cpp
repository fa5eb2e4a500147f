// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/film_frames.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "cli/media/field_order.h"
#include "cli/run/run_ending.h"

namespace zidizaz::cli {
namespace {

// The frames the progress line counts to: as the container lists them, or
// its duration at the frame rate.
std::optional<std::int64_t> framesStated(const MediaReader& reader) {
    const AVStream& stream = reader.videoStream();
    if (stream.nb_frames > 0) return stream.nb_frames;
    const std::optional<double> duration = reader.durationSeconds();
    const AVRational rate = av_guess_frame_rate(const_cast<AVFormatContext*>(&reader.container()),
                                                const_cast<AVStream*>(&stream), nullptr);
    if (!duration || rate.num <= 0 || rate.den <= 0) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(*duration * av_q2d(rate)));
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

// The one lane: the library's filter on all the filter's threads.
class FilmFrameLane : public FrameFilterLane<FilmPayload> {
public:
    FilmFrameLane(MediaFrameFilter& frames, std::unique_ptr<Filter> filter, const zidizaz_settings& settings)
        : frames_(frames), filter_(std::move(filter)), settings_(settings) {}

    // The selected frames in one call of the library where they are taken
    // straight; the others as they go out unfiltered.
    void filter(FilmUnit* const* frames, int count) override {
        selected_.clear();
        pictures_.clear();
        for (int i = 0; i < count; ++i) {
            FilmUnit& unit = *frames[i];
            const AVFrame& picture = *unit.payload.frame;
            if (picture.width > 0 && picture.height > 0) filter_->reserve(picture.width, picture.height);
            if (unit.selected) {
                selected_.push_back(&unit);
                pictures_.push_back(unit.payload.frame.get());
            } else {
                unit.payload.frame = frames_.pass(picture);
            }
        }
        std::vector<libav::FramePtr> results = frames_.filter(pictures_, filter_->get(), settings_);
        for (std::size_t i = 0; i < selected_.size(); ++i) selected_[i]->payload.frame = std::move(results[i]);
    }
    zidizaz_isa isa() const override { return filter_->isa(); }

private:
    MediaFrameFilter& frames_;
    std::unique_ptr<Filter> filter_;
    zidizaz_settings settings_;
    std::vector<FilmUnit*> selected_;
    std::vector<const AVFrame*> pictures_;
};

}  // namespace

FilmFrameSource::FilmFrameSource(MediaReader& reader)
    : whole_(&reader),
      expectedFrames_(framesStated(reader)),
      fieldOrderUntold_(reader.decoder().field_order == AV_FIELD_UNKNOWN),
      frame_(libav::allocateFrame()),
      packet_(libav::allocatePacket()) {}

FilmFrameSource::FilmFrameSource(FilmRangeReader& range)
    : range_(&range),
      fieldOrderUntold_(range.reader().decoder().field_order == AV_FIELD_UNKNOWN),
      frame_(libav::allocateFrame()),
      packet_(libav::allocatePacket()) {
    // The range's frames: to its last, or to the end of a film whose frames are listed.
    if (range.range().last) {
        expectedFrames_ = *range.range().last - range.range().first + 1;
    } else if (const std::optional<std::int64_t> frames = range.filmFrames()) {
        expectedFrames_ = *frames - range.range().first;
    }
}

void FilmFrameSource::setWakeDescriptors(std::vector<int> fds) {
    if (whole_) {
        whole_->setWakeDescriptors(std::move(fds));
    } else {
        range_->setWakeDescriptors(std::move(fds));
    }
}

void FilmFrameSource::stop() {
    if (whole_) {
        whole_->requestStop();
    } else {
        range_->requestStop();
    }
}

std::string FilmFrameSource::truncation() const { return whole_ ? whole_->truncation() : range_->truncation(); }

bool FilmFrameSource::read(Unit& unit) {
    while (pending_.empty() && !ended_) readOn();
    if (pending_.empty()) return false;
    unit = std::move(pending_.front());
    pending_.pop_front();
    return true;
}

void FilmFrameSource::readOn() {
    const MediaReader::Item item = whole_ ? whole_->next(*frame_, *packet_) : range_->next(*frame_, *packet_);
    for (std::string& report : whole_ ? whole_->takeDamageReports() : range_->takeDamageReports()) {
        Unit message;
        message.kind = Unit::Kind::kMessage;
        message.message = std::move(report);
        pending_.push_back(std::move(message));
    }
    if (item == MediaReader::Item::kEnd) {
        ended_ = true;
        return;
    }
    if (item == MediaReader::Item::kFrame && fieldOrderUntold_) {
        fieldOrderUntold_ = false;
        Unit message;
        message.kind = Unit::Kind::kMessage;
        message.message = interlacedVideoWarning(filmFieldOrder(reading().decoder().field_order, *frame_));
        if (!message.message.empty()) pending_.push_back(std::move(message));
    }
    Unit next;
    if (item == MediaReader::Item::kFrame) {
        next.kind = Unit::Kind::kFrame;
        next.index = whole_ ? whole_->framesDecoded() - 1 : range_->frameIndex();
        next.payload.frame = std::exchange(frame_, libav::allocateFrame());
    } else {
        next.kind = Unit::Kind::kPassenger;
        next.payload.packet = std::exchange(packet_, libav::allocatePacket());
    }
    pending_.push_back(std::move(next));
}

std::string FilmFrameSource::whyNoFrames() const {
    const std::string cut = truncation();
    return !cut.empty() ? cut + "; no whole frame before it"
                        : reading().name() + " gives no frame of video that could be decoded";
}

std::vector<std::string> FilmFrameSource::inputWarnings(std::int64_t frames, std::int64_t first) const {
    const std::int64_t damaged = whole_ ? whole_->damagedFrames() : range_->damagedFrames();
    if (damaged == 0) return {};
    return {reading().name() + " is damaged: the decoder met errors " + std::to_string(damaged) +
            (damaged == 1 ? " time" : " times") + " (the first are named above); the output holds every frame decoded, " +
            framesHeld(frames, first)};
}

FilmFrameFilter::FilmFrameFilter(MediaFrameFilter& frames, const zidizaz_settings& settings, int threads,
                                 zidizaz_isa isa, int width, int height)
    : frames_(frames), settings_(settings), threads_(threads), isa_(isa), width_(width), height_(height) {}

FilmFrameFilter::Lanes FilmFrameFilter::makeLanes(ThreadTally& threads, Say) {
    // This thread filters too, and the library's threads take its priority;
    // the reader and the writer started before at the priority they had.
    lowerFilterPriority();
    std::unique_ptr<Filter> filter = threads.startInLibrary(threads_, [&] {
        FilterOptions options;
        options.max_width = std::max(width_, 1);
        options.max_height = std::max(height_, 1);
        options.threads = threads_;
        options.isa = isa_;
        return std::make_unique<Filter>(options);
    });
    Lanes lanes;
    lanes.push_back(std::make_unique<FilmFrameLane>(frames_, std::move(filter), settings_));
    return lanes;
}

int FilmFrameFilter::framesPerCall() const { return kFramesPerCall; }

void FilmFrameSink::write(FilmUnit& unit) {
    if (unit.kind == FilmUnit::Kind::kFrame) {
        writer_.writeFrame(*unit.payload.frame);
        ++frames_;
    } else {
        writer_.writePacket(*unit.payload.packet);
    }
}

void FilmFrameSink::finish() {
    if (frames_ > 0) writer_.finish();
}

}  // namespace zidizaz::cli
