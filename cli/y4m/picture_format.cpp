// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m/picture_format.h"

#include <algorithm>
#include <bit>

#include "cli/base/cli_error.h"
#include "cli/base/run_memory.h"
#include "zidizaz/zidizaz.hpp"

namespace zidizaz::cli {

// YUV4MPEG2 stores samples above 8 bits as little-endian words; the library
// reads words in the machine's byte order.
static_assert(std::endian::native == std::endian::little, "streams of more than 8 bits would need their bytes swapped");

// Asks the library for the packed size of the same format that planesOf() lays over the bytes, so
// a buffer of this length matches those planes.
std::size_t PictureFormat::frameBytes() const {
    return zidizaz::packedFrameSize(zidizaz::planarFormat(width, height, chroma, bitDepth, range));
}

zidizaz_planar_frame PictureFormat::planesOf(const std::uint8_t* bytes) const {
    zidizaz_planar_frame frame = zidizaz::planarFormat(width, height, chroma, bitDepth, range);
    // The planes are pointers into bytes, not copies, so the buffer must outlive the returned
    // frame. The const is cast away because the same description also serves
    // Y4mFrameCodec::encode(), which writes through it.
    zidizaz::pointPackedFrame(frame, const_cast<std::uint8_t*>(bytes), zidizaz::packedFrameSize(frame));
    return frame;
}

void checkFrameSize(std::int64_t width, std::int64_t height, double frameBytesPerPixel, bool rawYc,
                    const std::string& where, int exitStatus) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) {
        throw CliError(where + ": frame size " + size + " is empty; width and height must be at least 1", exitStatus);
    }
    if (width > kMaxFrameSide || height > kMaxFrameSide) {
        throw CliError(where + ": frame size " + size + " is too large: " + std::to_string(std::max(width, height)) +
                           " pixels a side is more than the " + std::to_string(kMaxFrameSide) + " the command accepts",
                       exitStatus);
    }
    // Both sides are known to lie in 1..16384 by now, so the product is at most 2^28 and cannot
    // overflow; the side checks must stay ahead of it. 16384x4096 is exactly 2^26 and passes,
    // 16384x4097 does not.
    if (width * height > kMaxFramePixels) {
        // Needed only for the memory figure in the message: 16384x8192 at 1.5 bytes a pixel is
        // 134217728 x 1.5 = 201326592 bytes a frame.
        const auto frameBytes = static_cast<std::uint64_t>(static_cast<double>(width * height) * frameBytesPerPixel);
        throw CliError(where + ": frame size " + size + " is too large: " + std::to_string(width * height) +
                           " pixels is more than the " + std::to_string(kMaxFramePixels) +
                           " (e.g. 8192x8192) the command accepts; filtering it on one thread would take about " +
                           formatMemory(estimatedPeakBytes(width, height, frameBytes, 1, rawYc)) + " of memory",
                       exitStatus);
    }
}

}  // namespace zidizaz::cli
