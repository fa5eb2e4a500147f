// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m/code_range.h"

namespace zidizaz::cli {

std::optional<int> planeWithCodesAboveMaximum(const PictureFormat& format, const std::uint8_t* payload) {
    if (format.bitDepth <= 8 || format.bitDepth >= 16) return std::nullopt;
    // Little-endian samples: every second byte is a high byte, whose bits
    // from bitDepth - 8 up must be clear.
    const auto highBits = static_cast<std::uint8_t>(0xFF << (format.bitDepth - 8));
    const std::size_t planeBytes[3] = {format.lumaPlaneBytes(), format.chromaPlaneBytes(), format.chromaPlaneBytes()};
    const std::uint8_t* plane = payload;
    for (int index = 0; index < 3; ++index) {
        std::uint8_t seen = 0;
        for (std::size_t i = 1; i < planeBytes[index]; i += 2) seen |= plane[i];
        if ((seen & highBits) != 0) return index;
        plane += planeBytes[index];
    }
    return std::nullopt;
}

}  // namespace zidizaz::cli
