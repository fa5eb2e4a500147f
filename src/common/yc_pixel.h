// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// One pixel as the host hands it over: luma and two colour-difference values,
// each a signed 16-bit little-endian integer, 6 bytes with no gap.
// Luma runs nominally 0..4096 and chroma about -2048..2048, but any 16-bit
// value is accepted and nothing is clipped on input.

#include <cstddef>
#include <cstdint>

namespace zidizaz {

struct YcPixel {
    std::int16_t y;
    std::int16_t cb;
    std::int16_t cr;

    friend bool operator==(const YcPixel&, const YcPixel&) = default;
};

static_assert(sizeof(YcPixel) == 6, "YcPixel must be 6 bytes with no padding");
static_assert(offsetof(YcPixel, y) == 0);
static_assert(offsetof(YcPixel, cb) == 2);
static_assert(offsetof(YcPixel, cr) == 4);

}  // namespace zidizaz
