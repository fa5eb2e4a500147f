/*
 * Throws a CliError for a frame size that is empty or over the limits, naming the size and its
 * source.
 */
#include "cli/picture_format.h"

#include <cstdio>

#include "cli/cli_error.h"

namespace zidizaz::cli {

void checkFrameSize(std::int64_t width, std::int64_t height, const std::string& where) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) {
        throw CliError(where + ": frame size " + size + " is empty; width and height must be at least 1");
    }
    // Testing the sides first keeps the product from overflowing; 16384x4096 is exactly 2^26 and
    // passes, 16384x4097 fails.
    if (width > kMaxFrameSide || height > kMaxFrameSide || width * height > kMaxFramePixels) {
        // In doubles, since rejected sides may be too large for an integer product.
        const double gigabytes = static_cast<double>(width) * static_cast<double>(height) * 36.0 / 1e9;
        char needed[32];
        std::snprintf(needed, sizeof needed, "%.1f", gigabytes);
        throw CliError(where + ": frame size " + size + " is too large (it would need about " + needed +
                       " GB of memory); the limit is " + std::to_string(kMaxFramePixels) + " pixels (e.g. 8192x8192) and " +
                       std::to_string(kMaxFrameSide) + " pixels a side");
    }
}

}  // namespace zidizaz::cli
