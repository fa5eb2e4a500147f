// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Frame buffers fenced in the way that catches a plug-in touching memory it
// was not given: the last pixel ends right where a no-access page begins, so
// a read or write past the end faults at once, and the bytes before the first
// pixel (down to a leading no-access page) hold a pattern that is checked.

#include <cstddef>
#include <cstdint>

#include "common/yc_pixel.h"

namespace zidizaz::host {

class GuardedPixels {
public:
    explicit GuardedPixels(std::size_t pixelCount);
    ~GuardedPixels();
    GuardedPixels(const GuardedPixels&) = delete;
    GuardedPixels& operator=(const GuardedPixels&) = delete;

    YcPixel* data() const { return pixels_; }
    std::size_t size() const { return count_; }
    YcPixel& operator[](std::size_t index) const { return pixels_[index]; }

    // Sets every pixel to `pixel`.
    void fill(YcPixel pixel) const;
    // True when the bytes in front of the first pixel still hold the pattern.
    bool leadingGuardIntact() const;

    // An address where any access faults: for calls that must touch nothing.
    static YcPixel* noAccessAddress();

private:
    unsigned char* reservation_ = nullptr;
    unsigned char* leadingGuardBegin_ = nullptr;
    YcPixel* pixels_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace zidizaz::host
