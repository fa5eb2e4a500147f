// SPDX-License-Identifier: BSD-2-Clause
// The reader of video files on any bytes: libavformat reads them from
// memory, the video is decoded, and each frame goes through the filter as
// the command gives it (straight from its planes, or converted first).
// Then the same bytes as the tuner and the snapshot read them: listed for
// seeking, frames asked for out of order (so that the seek path runs), and
// each drawn as the tuner draws its views. Damage must end as the command's
// own errors or reports, never as a crash, a hang or a leak.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "cli/base/cli_error.h"
#include "cli/io/input_file.h"
#include "cli/media/media_clip.h"
#include "cli/media/media_reader.h"
#include "cli/media/media_frame_filter.h"
#include "tune/frame_renderer.h"
#include "zidizaz/zidizaz.hpp"

using namespace zidizaz::cli;

namespace {

// Pictures of at most this many pixels are decoded; a header that names
// more is refused, as the command refuses frames beyond its own limit.
constexpr std::int64_t kMaxPixels = 1 << 18;
constexpr int kMaxItems = 200;

MediaReaderOptions fuzzLimits() {
    MediaReaderOptions options;
    options.maxPixels = kMaxPixels;
    options.maxSide = 4096;
    return options;
}

void readInOrder(const std::uint8_t* data, std::size_t size) {
    MediaReader reader(memoryBytes(data, size), "the fuzz input", fuzzLimits());
    MediaFrameFilter frameFilter(reader.decodedFormat());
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
        filter.reserve(frame->width, frame->height);
        frameFilter.filter(*frame, filter.get(), settings);
        av_frame_unref(frame.get());
    }
}

// The frames the tuner is asked for: the last, the first, then about the
// middle and the one after it, which go on from there, and one back.
void readAsTheTunerDoes(const std::uint8_t* data, std::size_t size) {
    const int memory = ::memfd_create("fuzz input", 0);
    if (memory < 0) return;
    const bool written = ::write(memory, data, size) == static_cast<ssize_t>(size);
    InputFile file("/proc/self/fd/" + std::to_string(memory));
    ::close(memory);
    if (!written) return;
    MediaClip clip(file, "fuzz.mkv", std::nullopt, true, {}, fuzzLimits());
    const std::int64_t frames = clip.description().frames;
    zidizaz::tune::FrameRenderer renderer(clip, 1);
    const zidizaz_settings settings = zidizaz::FilterSettings();
    for (const std::int64_t frame : {frames - 1, std::int64_t{0}, frames / 2, frames / 2 + 1, frames / 2 - 1}) {
        if (frame < 0 || frame >= frames) continue;
        try {
            renderer.viewRgba(zidizaz::preview::View::kFiltered, frame, settings);
        } catch (const std::runtime_error&) {
            // A frame the film cannot give: the tuner answers with the reason.
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        readInOrder(data, size);
    } catch (const CliError&) {
        // The command's own report of what it cannot read.
    } catch (const zidizaz::Error&) {
        // Refused by the library, with its reason.
    }
    try {
        readAsTheTunerDoes(data, size);
    } catch (const CliError&) {
    } catch (const zidizaz::Error&) {
    }
    return 0;
}
