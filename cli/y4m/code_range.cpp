// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m/code_range.h"

namespace zidizaz::cli {

std::optional<int> planeWithCodesAboveMaximum(const PictureFormat& format, const std::uint8_t* payload) {
    if (format.bitDepth <= 8 || format.bitDepth >= 16) return std::nullopt;
    // Little-endian samples: every second byte is a high byte, whose bits
    // from bitDepth - 8 up must be clear.
    const auto highBits = static_cast<std::uint8_t>(0xFF << (format.bitDepth - 8));
    // The planes lie back to back: each ends where the next begins.
    const zidizaz_planar_frame planes = format.planesOf(payload);
    const int count = format.hasChroma() ? 3 : 1;
    for (int index = 0; index < count; ++index) {
        const auto* plane = static_cast<const std::uint8_t*>(planes.data[index]);
        const std::uint8_t* end = index + 1 < count ? static_cast<const std::uint8_t*>(planes.data[index + 1])
                                                    : payload + format.frameBytes();
        std::uint8_t seen = 0;
        for (const std::uint8_t* at = plane + 1; at < end; at += 2) seen |= *at;
        if ((seen & highBits) != 0) return index;
    }
    return std::nullopt;
}

}  // namespace zidizaz::cli
