/*
 * Turns down frame sizes in three steps, empty, then a side too long, then too many pixels, so
 * that each step can rely on the ones before it.
 */
#include "cli/input/picture_format.h"

#include <algorithm>

#include "cli/cli_error.h"
#include "cli/run/run_memory.h"

namespace zidizaz::cli {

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
    // Both sides are between 1 and 16384 by now, so the product is at most 2^28 and cannot
    // overflow. 16384x4096 is exactly 2^26 and passes; 16384x4097 does not.
    if (width * height > kMaxFramePixels) {
        // Worked out for the message alone; the cast drops any fraction of a byte.
        const auto frameBytes = static_cast<std::uint64_t>(static_cast<double>(width * height) * frameBytesPerPixel);
        throw CliError(where + ": frame size " + size + " is too large: " + std::to_string(width * height) +
                           " pixels is more than the " + std::to_string(kMaxFramePixels) +
                           " (e.g. 8192x8192) the command accepts; filtering it on one thread would take about " +
                           formatMemory(estimatedPeakBytes(width, height, frameBytes, 1, rawYc)) + " of memory",
                       exitStatus);
    }
}

}  // namespace zidizaz::cli
