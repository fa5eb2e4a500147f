// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/demuxed_file.h"

#include <cerrno>

#include "cli/base/cli_error.h"

namespace zidizaz::cli {
namespace {

// Reads a container's packets through callbacks on an already opened descriptor, so libavformat
// gets the name but does not open the path itself. The constructor chains descriptor, I/O context
// and container, then picks the video stream; after that readOnly narrows what next hands out.
constexpr int kIoBufferBytes = 1 << 16;

}  // namespace

int DemuxedFile::readBytes(void* opaque, std::uint8_t* data, int size) {
    const int got = static_cast<DemuxedFile*>(opaque)->bytes_->read(data, size);
    // libavformat takes AVERROR_EOF, not 0, for the end of the input; any other result goes on
    // unchanged.
    return got == 0 ? AVERROR_EOF : got;
}

std::int64_t DemuxedFile::seekBytes(void* opaque, std::int64_t offset, int whence) {
    return static_cast<DemuxedFile*>(opaque)->bytes_->seekAsAsked(offset, whence);
}

DemuxedFile::DemuxedFile(const std::string& path) : file_(path), bytes_(descriptorBytes(file_.fd())) {
    libav::keepLibraryMessages();
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) throw std::bad_alloc();
    // The context keeps `this` for its callbacks, so the object must stay at one address. Once
    // made, it owns the buffer; until then the buffer is freed by hand.
    io_.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, this, readBytes, nullptr,
                                 bytes_->seekable() ? seekBytes : nullptr));
    if (!io_) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    io_->seekable = bytes_->seekable() ? AVIO_SEEKABLE_NORMAL : 0;
    AVFormatContext* opened = avformat_alloc_context();
    if (opened == nullptr) throw std::bad_alloc();
    opened->pb = io_.get();
    // Marks `pb` as the caller's, so closing the container leaves it for io_ to free.
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    const libav::MessageMark mark;
    // A failed open frees the context and leaves nullptr.
    int status = avformat_open_input(&opened, name().c_str(), nullptr, nullptr);
    container_.reset(opened);
    if (status < 0) {
        const std::string words = mark.since();
        throw CliError(name() + " cannot be read as a film: " + libav::errorText(status) +
                       (words.empty() ? "" : " (" + words + ")"));
    }
    status = avformat_find_stream_info(container_.get(), nullptr);
    if (status < 0) throw CliError("cannot read the streams of " + name() + ": " + libav::errorText(status));
    // Stops at the first match: with a cover, a sound and two video streams, in that order, the
    // index is 2.
    for (unsigned i = 0; i < container_->nb_streams && videoIndex_ < 0; ++i) {
        const AVStream& stream = *container_->streams[i];
        // A cover picture is a video stream of one still frame, not the film.
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            videoIndex_ = static_cast<int>(i);
        }
    }
}

DemuxedFile::~DemuxedFile() = default;

void DemuxedFile::readOnly(int index) {
    for (unsigned i = 0; i < container_->nb_streams; ++i) {
        // Nothing sets a stream back to being read, so a second call with another index would
        // leave none.
        if (static_cast<int>(i) != index) container_->streams[i]->discard = AVDISCARD_ALL;
    }
}

bool DemuxedFile::next(AVPacket& packet) {
    // Lets go of the previous packet's data, so one packet can serve a whole loop; a caller keeps
    // what it needs before calling again.
    av_packet_unref(&packet);
    const int status = av_read_frame(container_.get(), &packet);
    if (status == AVERROR_EOF) return false;
    if (status < 0) throw CliError("cannot read " + name() + ": " + libav::errorText(status));
    return true;
}

}  // namespace zidizaz::cli
