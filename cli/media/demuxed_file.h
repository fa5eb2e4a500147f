// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A container opened for its packets alone, nothing decoded: what the join
// reads its parts and the film's other streams from. The bytes come
// through the file's descriptor as the filter reads its input, so that a
// file that cannot be opened is named as the command names it everywhere.

#include <string>

#include "cli/io/input_file.h"
#include "cli/media/libav.h"
#include "cli/media/media_bytes.h"

namespace zidizaz::cli {

class DemuxedFile {
public:
    // Opens `path` and reads its streams' descriptions. Throws CliError
    // naming it when it cannot be opened or is no container libavformat knows.
    explicit DemuxedFile(const std::string& path);
    ~DemuxedFile();
    DemuxedFile(const DemuxedFile&) = delete;
    DemuxedFile& operator=(const DemuxedFile&) = delete;

    const std::string& name() const { return file_.name(); }
    int fd() const { return file_.fd(); }
    const AVFormatContext& container() const { return *container_; }
    // The first video stream that is not a cover picture; -1 when none.
    int videoStreamIndex() const { return videoIndex_; }

    // Only stream `index` is read on; the others' packets are skipped.
    void readOnly(int index);

    // The next packet into `packet`; false at the end. Throws CliError on a
    // read error.
    bool next(AVPacket& packet);

private:
    static int readBytes(void* opaque, std::uint8_t* data, int size);
    static std::int64_t seekBytes(void* opaque, std::int64_t offset, int whence);

    InputFile file_;
    std::unique_ptr<MediaBytes> bytes_;
    // The container reads through the I/O context: it goes first.
    libav::IoContextPtr io_;
    libav::InputContainerPtr container_;
    int videoIndex_ = -1;
};

}  // namespace zidizaz::cli
