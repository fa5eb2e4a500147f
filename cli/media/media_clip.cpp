// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/media_clip.h"

#include <algorithm>
#include <cstring>

#include "cli/base/cli_error.h"
#include "cli/process/diagnostics.h"
#include "cli/media/field_order.h"
#include "cli/media/media_writer.h"
#include "cli/media/media_frame_filter.h"

namespace zidizaz::cli {
namespace {

// Gives a film's frames by number, each packed into one planar buffer. Construction takes the
// sample layout from the converter's output, decodes frame 0 to complete the description and, for
// random access, hands the cursor an index made from the packet list and that frame's timestamp.
// readFrame() then answers from the one frame it holds or has the cursor decode another, which
// passes through keep() and packPlanes() before it is copied out.
std::string colourSpaceName(const libav::PlanarLayout& layout) {
    // Left empty at 8 bits, so 4:2:0 is "420" at 8 bits and "420p10" at 10, while mono at 10 is
    // "mono10".
    const std::string depth = layout.bitDepth > 8 ? std::to_string(layout.bitDepth) : "";
    switch (layout.chroma) {
        case ZIDIZAZ_CHROMA_MONO:
            return "mono" + depth;
        case ZIDIZAZ_CHROMA_422:
            return depth.empty() ? "422" : "422p" + depth;
        case ZIDIZAZ_CHROMA_411:  // 8 bits, as FFmpeg's only 4:1:1 formats are
            return "411";
        case ZIDIZAZ_CHROMA_444:
            return depth.empty() ? "444" : "444p" + depth;
        case ZIDIZAZ_CHROMA_420:
            break;
    }
    return depth.empty() ? "420" : "420p" + depth;
}

}  // namespace

void packPlanes(const AVFrame& frame, const libav::PlanarLayout& layout, std::vector<std::uint8_t>& payload) {
    // The layout of a packed frame is the library's.
    zidizaz_planar_frame packed = planarFormat(frame.width, frame.height, layout.chroma, layout.bitDepth);
    // Sized before the plane pointers are set, since they point into this memory and a later
    // resize could move it.
    payload.resize(packedFrameSize(packed));
    pointPackedFrame(packed, payload.data(), payload.size());
    const int components = layout.chroma == ZIDIZAZ_CHROMA_MONO ? 1 : 3;
    const std::size_t sampleBytes = layout.bitDepth > 8 ? 2 : 1;
    for (int c = 0; c < components; ++c) {
        const libav::PlanarLayout::Component& component = layout.components[c];
        auto* to = static_cast<std::uint8_t*>(packed.data[c]);
        // A plane ends where the next begins, the last at the payload's end, so the row count
        // follows from the packed layout without a case for each chroma format. A 16-byte plane
        // with a stride of 4 has 4 rows.
        const std::uint8_t* end = c + 1 < components ? static_cast<std::uint8_t*>(packed.data[c + 1]) : payload.data() + payload.size();
        const auto rowBytes = static_cast<std::size_t>(packed.stride[c]);
        const std::size_t rows = static_cast<std::size_t>(end - to) / rowBytes;
        const std::size_t samples = rowBytes / sampleBytes;
        for (std::size_t row = 0; row < rows; ++row) {
            // The source has its own row length, which may include padding or be negative, so the
            // row is multiplied as a signed number.
            const std::uint8_t* from = frame.data[component.plane] + component.offset +
                                       static_cast<std::ptrdiff_t>(row) * frame.linesize[component.plane];
            // Equal when a component's samples lie side by side, so a whole row can be copied.
            // Otherwise they are interleaved with others: one-byte samples with step 2 and offset
            // 1 are picked from bytes 1, 3, 5 and so on.
            if (static_cast<std::size_t>(component.step) == sampleBytes) {
                std::memcpy(to, from, rowBytes);
            } else {
                for (std::size_t x = 0; x < samples; ++x) {
                    std::memcpy(to + x * sampleBytes, from + static_cast<std::ptrdiff_t>(x) * component.step, sampleBytes);
                }
            }
            to += rowBytes;
        }
    }
}

namespace {

MediaReaderOptions clipReaderOptions(std::optional<int> videoStream, const MediaReaderOptions& limits) {
    // The caller's limits stay as they are; only the choice of streams is the clip's own.
    MediaReaderOptions options = limits;
    options.videoStream = videoStream;
    options.otherStreams = false;
    return options;
}

// The packets of other streams, which a clip does not read.
void leave(AVPacket&) {}

}  // namespace

MediaClip::MediaClip(InputFile& file, const std::string& path, std::optional<int> videoStream, bool randomAccess,
                     std::vector<std::uint8_t> alreadyRead, const MediaReaderOptions& limits)
    : file_(file), cursor_(file, std::move(alreadyRead), clipReaderOptions(videoStream, limits)) {
    // Listing the packets and then decoding from the start needs a source that can go back, so a
    // pipe is read forward only.
    if (!cursor_.seekable()) randomAccess = false;
    decoded_ = libav::allocateFrame();
    packet_ = libav::allocatePacket();
    const MediaReader& reader = cursor_.reader();
    converter_ = std::make_unique<MediaFrameFilter>(reader.decodedFormat());
    // Describes the converter's output, not the decoder's, because the converted frame is what
    // gets packed. It relies on filteredFormat() having such a layout.
    layout_ = *libav::layoutTakenStraight(converter_->filteredFormat());

    description_.path = path;
    description_.videoStream = videoStream;
    description_.colourSpace = colourSpaceName(layout_);
    description_.chroma = layout_.chroma;
    description_.bitDepth = layout_.bitDepth;
    description_.filteredExtension = filteredContainerExtension(reader.container(), reader.videoStreamIndex(), path);

    std::vector<MediaReader::PacketPlace> places;
    // Listed now but made into an index only after frame 0 is decoded, as FilmIndex also needs
    // that frame's timestamp.
    if (randomAccess) places = cursor_.listVideoPackets();
    // The first frame gives what the description still lacks: the size
    // and range of the pictures, and where the film's frames begin.
    if (!cursor_.moveTo(0, *decoded_, *packet_, leave)) {
        throw CliError(cursor_.reader().name() + " gives no frame of video that could be decoded");
    }
    // Kept, so that a first readFrame(0) decodes nothing.
    keep(*decoded_, 0);
    const std::int64_t firstPts = decoded_->pts;
    description_.width = decoded_->width;
    description_.height = decoded_->height;
    description_.range = libav::isFullRange(converter_->filteredFormat(), decoded_->color_range) ? ZIDIZAZ_RANGE_FULL
                                                                                                : ZIDIZAZ_RANGE_LIMITED;
    // The shape of the pixels and the fields as the command writes them: the
    // first picture's, else what the container and the stream state.
    const MediaReader& decoding = cursor_.reader();
    AVRational pixel = decoded_->sample_aspect_ratio;
    // FFmpeg writes an unknown ratio as 0/1, which this catches along with a zero denominator.
    if (pixel.num <= 0 || pixel.den <= 0) {
        // The function takes non-const pointers, hence the casts. No frame is passed because its
        // ratio has just been found unusable, which leaves the stream's and the container's.
        pixel = av_guess_sample_aspect_ratio(const_cast<AVFormatContext*>(&decoding.container()),
                                             const_cast<AVStream*>(&decoding.videoStream()), nullptr);
    }
    tune::setSampleAspect(description_, pixel.num, pixel.den);
    description_.interlacing = interlacedVideoWarning(filmFieldOrder(decoding.decoder().field_order, *decoded_));
    // As a YUV4MPEG2 clip's is on opening.
    if (!description_.interlacing.empty()) warn(description_.interlacing);
    // Without an index the film's length stays unknown here, and readFrame() finds the end only by
    // decoding up to it.
    if (!randomAccess) return;

    cursor_.useIndex(FilmIndex(places, firstPts));
    // At least 1, because frame 0 has been decoded even if the index counts none.
    description_.frames = std::max<std::int64_t>(cursor_.index().frames(), 1);
}

MediaClip::~MediaClip() = default;

void MediaClip::keep(const AVFrame& frame, std::int64_t index) {
    // The index is set last, once the payload is complete. readFrame() clears it beforehand, so a
    // conversion that throws does not leave a half-written buffer passing for a frame.
    const libav::FramePtr shown = converter_->pass(frame);
    packPlanes(*shown, layout_, currentPayload_);
    current_ = index;
}

void MediaClip::readFrame(std::int64_t index, std::vector<std::uint8_t>& payload) {
    // Reset first, so that a read answered from the kept frame reports 0.
    framesDecodedByLastRead_ = 0;
    if (index == current_) {
        payload = currentPayload_;
        return;
    }
    const FilmIndex& filmIndex = cursor_.index();
    // Only a listed film can refuse a number before decoding: with 240 frames, 0 to 239 pass.
    if (filmIndex.listed() && (index < 0 || index >= filmIndex.frames())) {
        throw CliError("--frame " + std::to_string(index) + ": " + file_.name() + " has only " +
                       std::to_string(filmIndex.frames()) + " frames (counted from 0)");
    }
    const std::int64_t decodedBefore = cursor_.picturesDecoded();
    const bool found = cursor_.moveTo(index, *decoded_, *packet_, leave);
    // The cursor's count runs on over the clip's life, so the difference is this read's cost, with
    // the pictures decoded on the way included: from 100 to 113 is 13. It is set before the errors
    // below, so a failed read reports its cost too.
    framesDecodedByLastRead_ = cursor_.picturesDecoded() - decodedBefore;
    // The frame kept is gone with the reader that decoded it.
    current_ = -1;
    // For a film not listed, running out of frames is how its end is discovered, so framesRead()
    // is its length. For a listed one the number was within the index, and the other message says
    // that decoding gave fewer frames.
    if (!found && !filmIndex.listed()) {
        throw CliError("--frame " + std::to_string(index) + ": " + file_.name() + " has only " +
                       std::to_string(cursor_.framesRead()) + " frames (counted from 0)");
    }
    if (!found) {
        throw CliError("cannot decode frame " + std::to_string(index) + " of " + file_.name() +
                       ": decoded from its start, as the filter command decodes it, it gives only " +
                       std::to_string(cursor_.framesRead()) + " frames");
    }
    keep(*decoded_, index);
    payload = currentPayload_;
}

std::optional<double> MediaClip::frameSeconds(std::int64_t index) const {
    const FilmIndex& filmIndex = cursor_.index();
    // Checked before framePts() is asked, so that it is given only numbers the index holds.
    if (!filmIndex.listed() || index < 0 || index >= filmIndex.frames()) return std::nullopt;
    return cursor_.reader().filmSeconds(filmIndex.framePts(index));
}

}  // namespace zidizaz::cli
