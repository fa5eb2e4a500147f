// SPDX-License-Identifier: BSD-2-Clause
#include "tests/plugin/host/guarded_pixels.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zidizaz::host {
namespace {

// Lays out one address range per buffer and slides the pixel array to the end of its committed
// middle part. The slack in front of the array becomes the patterned region that
// leadingGuardIntact() scans later. A failed reservation or commit ends the process, so a
// constructed object has usable memory.
constexpr unsigned char kGuardByte = 0xA5;
constexpr std::size_t kLeadingGuardBytes = 256;

std::size_t pageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// Needs a nonzero unit; an exact multiple stays as it is.
std::size_t roundUp(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

[[noreturn]] void outOfMemory(std::size_t bytes) {
    std::printf("cannot reserve %u bytes for a guarded buffer\n", static_cast<unsigned>(bytes));
    std::exit(2);
}

}  // namespace

GuardedPixels::GuardedPixels(std::size_t pixelCount) : count_(pixelCount) {
    const std::size_t page = pageSize();
    const std::size_t bytes = pixelCount * sizeof(YcPixel);
    // Adding the guard size before rounding keeps at least 256 pattern bytes even when the pixels
    // fill whole pages: 4096 bytes with 4096-byte pages commits 8192.
    const std::size_t committed = roundUp(bytes + kLeadingGuardBytes, page);
    // Reserved: a no-access page, the committed pages, a no-access page.
    reservation_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, committed + 2 * page, MEM_RESERVE, PAGE_NOACCESS));
    if (!reservation_) outOfMemory(committed + 2 * page);
    unsigned char* begin =
        static_cast<unsigned char*>(VirtualAlloc(reservation_ + page, committed, MEM_COMMIT, PAGE_READWRITE));
    if (!begin) outOfMemory(committed);
    unsigned char* end = begin + committed;
    // With 6000 pixel bytes and 8192 committed, the array starts 2192 bytes after begin.
    pixels_ = reinterpret_cast<YcPixel*>(end - bytes);
    leadingGuardBegin_ = begin;
    std::fill(begin, reinterpret_cast<unsigned char*>(pixels_), kGuardByte);
}

GuardedPixels::~GuardedPixels() {
    // MEM_RELEASE requires size 0 and frees the whole reservation, committed pages included.
    if (reservation_) VirtualFree(reservation_, 0, MEM_RELEASE);
}

void GuardedPixels::fill(YcPixel pixel) const { std::fill(pixels_, pixels_ + count_, pixel); }

bool GuardedPixels::leadingGuardIntact() const {
    const unsigned char* begin = leadingGuardBegin_;
    const unsigned char* end = reinterpret_cast<const unsigned char*>(pixels_);
    return std::all_of(begin, end, [](unsigned char byte) { return byte == kGuardByte; });
}

YcPixel* GuardedPixels::noAccessAddress() {
    // Reserved on the first call and shared by later ones.
    static void* page = VirtualAlloc(nullptr, 64 * 1024, MEM_RESERVE, PAGE_NOACCESS);
    if (!page) outOfMemory(64 * 1024);
    return static_cast<YcPixel*>(page);
}

}  // namespace zidizaz::host
