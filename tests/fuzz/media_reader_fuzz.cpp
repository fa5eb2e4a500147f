// SPDX-License-Identifier: BSD-2-Clause
// The reader of video files on any bytes: libavformat reads them from
// memory, the video is decoded, and each frame goes through the filter as
// the command gives it (straight from its planes, or converted first).
// Damage must end as the command's own errors or reports, never as a crash,
// a hang or a leak.

#include <cstddef>
#include <cstdint>

#include "cli/cli_error.h"
#include "cli/input/media_reader.h"
#include "cli/run/media_frame_filter.h"
#include "zidizaz/zidizaz.hpp"

using namespace zidizaz::cli;

namespace {

// Pictures of at most this many pixels are decoded; a header that names
// more is refused, as the command refuses frames beyond its own limit.
constexpr std::int64_t kMaxPixels = 1 << 18;
constexpr int kMaxItems = 200;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        MediaReaderOptions options;
        options.decoderThreads = 1;
        options.maxPixels = kMaxPixels;
        options.maxSide = 4096;
        MediaReader reader(memoryBytes(data, size), "the fuzz input", options);
        const AVPixelFormat format = reader.decoder().pix_fmt != AV_PIX_FMT_NONE ? reader.decoder().pix_fmt
                                                                                 : AV_PIX_FMT_YUV420P;
        MediaFrameFilter frameFilter(format);
        zidizaz::FilterOptions filterOptions;
        filterOptions.threads = 1;
        zidizaz::Filter filter(filterOptions);
        const zidizaz::FilterSettings settings;
        libav::FramePtr frame = libav::allocateFrame();
        libav::PacketPtr packet = libav::allocatePacket();
        for (int item = 0; item < kMaxItems; ++item) {
            const MediaReader::Item next = reader.next(*frame, *packet);
            reader.takeDamageReports();
            if (next == MediaReader::Item::kEnd) break;
            if (next == MediaReader::Item::kPacket) {
                av_packet_unref(packet.get());
                continue;
            }
            if (frame->width > 0 && frame->height > 0 && std::int64_t{frame->width} * frame->height <= kMaxPixels) {
                filter.reserve(frame->width, frame->height);
                frameFilter.filter(*frame, filter.get(), settings);
            }
            av_frame_unref(frame.get());
        }
    } catch (const CliError&) {
        // The command's own report of what it cannot read.
    } catch (const zidizaz::Error&) {
        // Refused by the library, with its reason.
    }
    return 0;
}
