// SPDX-License-Identifier: BSD-2-Clause
// The C interface as a caller meets it: every misuse answered with a status
// and a message (this suite also runs under AddressSanitizer, so a misuse
// that reached memory would show), and valid calls giving exactly the
// engine's bits whatever the threads, the level or the frames' layout.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/frame_driver.h"
#include "engine/planar_conversion.h"
#include "engine/work_frames.h"
#include "zidizaz/zidizaz.h"

namespace {

using zidizaz::YcPixel;

// A frame with block steps on a gentle wave, so that the smoother has work.
std::vector<zidizaz_yc_pixel> pictureLike(std::int32_t width, std::int32_t height, std::int32_t stride,
                                          std::uint32_t seed) {
    // The fixed seed makes the picture repeatable. The pixels are drawn in row order, with three
    // noise values each, so changing the loop order or the number of draws changes the picture
    // after that point.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-20, 20);
    // Pixels between width and stride keep the value -1 in all three members. As width must not
    // exceed stride, they act as markers, and a later whole-buffer comparison notices when a
    // filter has touched the gap at the end of a row.
    std::vector<zidizaz_yc_pixel> frame(static_cast<std::size_t>(stride) * height, zidizaz_yc_pixel{-1, -1, -1});
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // The wave swings at most 1200 either way, so with a step of up to 95 and noise of up
            // to 20 the first member stays between 828 and 3363, well inside 16 bits.
            const double wave = 1200.0 * std::sin(x / 19.0) * std::cos(y / 13.0);
            // The integer divisions hold the step constant over an 8x8 block and let it jump at
            // the block's edges. At x=16, y=8 it is (2*37 + 1*53) % 96 = 127 % 96 = 31, while the
            // block to its left has 90.
            const int step = ((x / 8) * 37 + (y / 8) * 53) % 96;
            frame[static_cast<std::size_t>(y) * stride + x] = zidizaz_yc_pixel{
                static_cast<std::int16_t>(2048 + wave + step + noise(random)),
                static_cast<std::int16_t>(wave / 3 + noise(random)), static_cast<std::int16_t>(step + noise(random))};
        }
    }
    return frame;
}

// The comparison covers the whole buffers, the padding pixels past the width included, so two
// frames count as equal only if their row gaps agree too. The size is checked first because memcmp
// reads the length of a from both.
bool sameBytes(const std::vector<zidizaz_yc_pixel>& a, const std::vector<zidizaz_yc_pixel>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

zidizaz_settings defaults() {
    // The struct starts uninitialised and relies on the library call to fill it, so the tests
    // using this helper run with the library's own defaults rather than a copy of them kept here.
    zidizaz_settings settings;
    zidizaz_default_settings(&settings);
    return settings;
}

zidizaz_context* makeContext(std::int32_t width, std::int32_t height, std::int32_t threads = 1,
                             zidizaz_isa isa = ZIDIZAZ_ISA_BEST) {
    // The defaults have to go in before the single fields are changed: they also set struct_size,
    // which zidizaz_context_create checks. The caller owns the returned context and must give it
    // to zidizaz_context_destroy.
    zidizaz_context_options options;
    zidizaz_default_context_options(&options);
    options.max_width = width;
    options.max_height = height;
    options.threads = threads;
    options.isa = isa;
    // Starting from null gives the return value a defined state if creation fails. The check below
    // is an EXPECT because the ASSERT macros need a function returning void, so after a failure
    // the test goes on with whatever the pointer holds.
    zidizaz_context* context = nullptr;
    EXPECT_EQ(zidizaz_context_create(&options, &context), ZIDIZAZ_OK) << zidizaz_last_error();
    return context;
}

// An 8-bit 4:2:0 frame over caller-owned bytes, planes packed with the given
// row padding.
struct PlanarBuffer {
    // The pointers in frame lead into this vector. Anything that reallocates it leaves them
    // dangling, and a copied PlanarBuffer would still point at the bytes of the one it was copied
    // from. The tests therefore only assign vectors of the same size to it, which reuses the
    // storage.
    std::vector<std::uint8_t> bytes;
    // The braces zero the members that the constructor does not set, sample_step among them. A
    // step of zero is accepted by the library as samples lying next to each other; only the
    // interleaved cases set another.
    zidizaz_planar_frame frame{};

    PlanarBuffer(std::int32_t width, std::int32_t height, zidizaz_chroma chroma = ZIDIZAZ_CHROMA_420,
                 std::int32_t bitDepth = 8, std::ptrdiff_t padding = 0) {
        frame.width = width;
        frame.height = height;
        frame.chroma = chroma;
        frame.bit_depth = bitDepth;
        frame.range = ZIDIZAZ_RANGE_LIMITED;
        // Strides and padding count bytes, not samples, so sample widths above 8 bits double the
        // row length. For two-byte samples the padding must be even, or the later rows would begin
        // at odd addresses.
        const std::ptrdiff_t sample = bitDepth > 8 ? 2 : 1;
        // Halved sizes round up so that an odd last column or row still has a chroma sample: 37x29
        // in 4:2:0 gives 19x15. Monochrome falls through to half width and full height, so it gets
        // two spare planes too, whose bytes take part in the comparisons of the whole buffer.
        const std::int32_t chromaWidth = chroma == ZIDIZAZ_CHROMA_444 ? width : (width + 1) / 2;
        const std::int32_t chromaHeight = chroma == ZIDIZAZ_CHROMA_420 ? (height + 1) / 2 : height;
        const std::ptrdiff_t strides[3] = {width * sample + padding, chromaWidth * sample + padding,
                                           chromaWidth * sample + padding};
        const std::int32_t rows[3] = {height, chromaHeight, chromaHeight};
        std::size_t offsets[3] = {};
        std::size_t total = 0;
        // The planes follow each other without a gap. For 64x48 in 8-bit 4:2:0 the offsets come
        // out as 0, 3072 and 3840, with 4608 bytes in total.
        for (int p = 0; p < 3; ++p) {
            offsets[p] = total;
            total += static_cast<std::size_t>(strides[p]) * rows[p];
        }
        bytes.assign(total, 0);
        // The seed depends on the size alone, so a buffer has the same contents in each run.
        // Random bytes rather than zeros also make a stray write into the padding likely to show.
        std::mt19937 random(width * 31 + height);
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random() & (sample == 2 ? 0xFF : 0xFF));
        // Samples are little-endian, so the odd bytes are the high ones. For 10 bits the mask is
        // (1 << 2) - 1 = 3, which limits a code to 1023; for 16 bits it is 255 and changes
        // nothing.
        if (sample == 2) {
            // Codes within the depth: clear the high byte's excess bits.
            for (std::size_t i = 1; i < bytes.size(); i += 2) bytes[i] &= static_cast<std::uint8_t>((1 << (bitDepth - 8)) - 1);
        }
        // The addresses are taken only now because the assign above may move the vector's storage.
        for (int p = 0; p < 3; ++p) {
            frame.data[p] = bytes.data() + offsets[p];
            frame.stride[p] = strides[p];
        }
    }
};

// ---------------------------------------------------------------------------
// Misuse: one row per fault, the status it must give and a word of the message.

struct Misuse {
    // A label that appears only when the row fails.
    const char* what;
    // Receives the fixture's context. Rows about creation, conversion or names ignore it, and the
    // ones about a missing context pass null to the library instead.
    std::function<zidizaz_status(zidizaz_context*)> call;
    zidizaz_status status;
    // Only this part of the message has to occur, so the wording around it can change without
    // breaking the row.
    const char* messagePart;
};

// Gives the test a context of exactly 64x48, and the rows of the table depend on that size: 65
// columns or 49 rows are the smallest excess, and the message for a frame that is too tall must
// quote 64x48.
class CInterfaceMisuse : public ::testing::Test {
protected:
    void SetUp() override { context_ = makeContext(64, 48); }
    void TearDown() override { zidizaz_context_destroy(context_); }
    zidizaz_context* context_ = nullptr;
};

// Runs a table of faulty calls against one shared context, comparing the status and part of the
// message after each. Afterwards it checks that the destinations are unchanged and that the same
// context still filters a valid frame.
TEST_F(CInterfaceMisuse, EveryEntryPointAnswersWithAStatusAndAMessage) {
    const zidizaz_settings settings = defaults();
    const std::vector<zidizaz_yc_pixel> source = pictureLike(64, 48, 64, 1);
    std::vector<zidizaz_yc_pixel> destination(source.size());
    // With 20000 pixels these are larger than the frames of 65x48 and 16x49 that use them, so the
    // size of the context is the only thing wrong in those rows.
    std::vector<zidizaz_yc_pixel> big(200 * 100), bigToo(200 * 100);
    const zidizaz_yc_pixel* src = source.data();
    zidizaz_yc_pixel* dst = destination.data();
    // Shifts a pointer by one byte while keeping its type, const included. A pixel is made of
    // 16-bit members, so the result breaks their alignment.
    auto odd = [](auto* pointer) {
        return reinterpret_cast<decltype(pointer)>(reinterpret_cast<std::uintptr_t>(pointer) + 1);
    };

    PlanarBuffer planarSource(64, 48);
    PlanarBuffer planarDestination(64, 48);
    // Builds a call from a function that damages one property. The damage is done to local copies
    // of two valid frames, so the next row starts from sound frames again, but the copies still
    // point at the shared plane bytes, where an unwanted write can be noticed.
    auto planar = [&](std::function<void(zidizaz_planar_frame&, zidizaz_planar_frame&)> spoil) {
        // The function spoil is captured by value because it is a parameter of the outer lambda
        // and is gone by the time the table's call runs. The rest is captured by reference and
        // lives as long as the test.
        return [&, spoil](zidizaz_context* context) {
            zidizaz_planar_frame in = planarSource.frame;
            zidizaz_planar_frame out = planarDestination.frame;
            spoil(in, out);
            return zidizaz_filter_planar(context, &in, &out, &settings);
        };
    };
    // The counterpart for context creation: the defaults are spoiled in one place, and the call
    // must both fail and leave no context behind.
    auto options = [](std::function<void(zidizaz_context_options&)> spoil) {
        return [spoil](zidizaz_context*) {
            zidizaz_context_options o;
            zidizaz_default_context_options(&o);
            spoil(o);
            // Any non-null address serves here. Had the pointer started as null, the check below
            // could not tell a library that resets it from one that leaves it alone.
            zidizaz_context* made = reinterpret_cast<zidizaz_context*>(&o);  // must be reset to NULL
            const zidizaz_status status = zidizaz_context_create(&o, &made);
            EXPECT_EQ(made, nullptr);
            return status;
        };
    };

    // Apart from the fault in question, the arguments of a row should be valid. Otherwise another
    // check could answer first and the row would report a different status or message than the one
    // it is meant for.
    const Misuse misuses[] = {
        // Context creation and growth.
        {"no options", [](zidizaz_context*) { zidizaz_context* c; return zidizaz_context_create(nullptr, &c); },
         ZIDIZAZ_ERROR_NULL_POINTER, "options"},
        {"no context out", [](zidizaz_context*) {
             zidizaz_context_options o;
             zidizaz_default_context_options(&o);
             return zidizaz_context_create(&o, nullptr);
         }, ZIDIZAZ_ERROR_NULL_POINTER, "context"},
        {"struct_size 0", options([](auto& o) { o.struct_size = 0; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "struct_size"},
        {"newer struct", options([](auto& o) { o.struct_size += 8; }), ZIDIZAZ_ERROR_VERSION, "newer header"},
        {"max width 0", options([](auto& o) { o.max_width = 0; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "empty"},
        {"max height -5", options([](auto& o) { o.max_height = -5; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "empty"},
        {"max width huge", options([](auto& o) { o.max_width = 1 << 20; }), ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "a side"},
        {"threads -1", options([](auto& o) { o.threads = -1; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "threads"},
        {"threads 5000", options([](auto& o) { o.threads = 5000; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "threads"},
        {"isa 9", options([](auto& o) { o.isa = static_cast<zidizaz_isa>(9); }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "isa"},
        {"reserve no context", [](zidizaz_context*) { return zidizaz_context_reserve(nullptr, 10, 10); },
         ZIDIZAZ_ERROR_NULL_POINTER, "context"},
        {"reserve 0 wide", [](zidizaz_context* c) { return zidizaz_context_reserve(c, 0, 10); },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "empty"},
        {"reserve too much", [](zidizaz_context* c) { return zidizaz_context_reserve(c, 40000, 16); },
         ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "a side"},

        // YcPixel frames.
        {"yc no context", [&](zidizaz_context*) { return zidizaz_filter_yc(nullptr, src, dst, 64, 48, 64, &settings); },
         ZIDIZAZ_ERROR_NULL_POINTER, "context"},
        {"yc no source", [&](zidizaz_context* c) { return zidizaz_filter_yc(c, nullptr, dst, 64, 48, 64, &settings); },
         ZIDIZAZ_ERROR_NULL_POINTER, "source"},
        {"yc no destination", [&](zidizaz_context* c) { return zidizaz_filter_yc(c, src, nullptr, 64, 48, 64, &settings); },
         ZIDIZAZ_ERROR_NULL_POINTER, "destination"},
        {"yc no settings", [&](zidizaz_context* c) { return zidizaz_filter_yc(c, src, dst, 64, 48, 64, nullptr); },
         ZIDIZAZ_ERROR_NULL_POINTER, "settings"},
        {"yc width 0", [&](zidizaz_context* c) { return zidizaz_filter_yc(c, src, dst, 0, 48, 64, &settings); },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "empty"},
        {"yc height -1", [&](zidizaz_context* c) { return zidizaz_filter_yc(c, src, dst, 64, -1, 64, &settings); },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "empty"},
        {"yc stride short", [&](zidizaz_context* c) { return zidizaz_filter_yc(c, src, dst, 64, 48, 63, &settings); },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "stride"},
        {"yc stride overflows", [&](zidizaz_context* c) {
             // The stride is 1073741823 pixels, which is long enough for a width of 64, but over
             // 48 rows it goes far past 2^31. The buffers are nowhere near that size, so the call
             // has to be refused on the numbers alone.
             return zidizaz_filter_yc(c, src, dst, 64, 48, INT32_MAX / 2, &settings);
         }, ZIDIZAZ_ERROR_INVALID_ARGUMENT, "2^31"},
        {"yc odd address", [&](zidizaz_context* c) { return zidizaz_filter_yc(c, odd(src), dst, 8, 8, 8, &settings); },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "aligned"},
        {"yc in place", [&](zidizaz_context* c) { return zidizaz_filter_yc(c, dst, dst, 64, 48, 64, &settings); },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "overlaps"},
        {"yc overlapping rows", [&](zidizaz_context* c) { return zidizaz_filter_yc(c, dst, dst + 64, 64, 2, 64, &settings); },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "overlaps"},
        // The bug report: a frame larger than the work frames.
        {"yc beyond the context", [&](zidizaz_context* c) {
             // One column more than the context holds. The message must name the function with
             // which the caller can enlarge it.
             return zidizaz_filter_yc(c, big.data(), bigToo.data(), 65, 48, 65, &settings);
         }, ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "zidizaz_context_reserve"},
        {"yc taller than the context", [&](zidizaz_context* c) {
             // Here the width of 16 fits and only the height is one row too large, so the two
             // dimensions are tested separately.
             return zidizaz_filter_yc(c, big.data(), bigToo.data(), 16, 49, 16, &settings);
         }, ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "64x48"},

        // Planar frames.
        {"planar no context", [&](zidizaz_context*) {
             return zidizaz_filter_planar(nullptr, &planarSource.frame, &planarDestination.frame, &settings);
         }, ZIDIZAZ_ERROR_NULL_POINTER, "context"},
        {"planar no source", [&](zidizaz_context* c) {
             return zidizaz_filter_planar(c, nullptr, &planarDestination.frame, &settings);
         }, ZIDIZAZ_ERROR_NULL_POINTER, "source"},
        {"planar no destination", [&](zidizaz_context* c) {
             return zidizaz_filter_planar(c, &planarSource.frame, nullptr, &settings);
         }, ZIDIZAZ_ERROR_NULL_POINTER, "destination"},
        {"planar no settings", [&](zidizaz_context* c) {
             return zidizaz_filter_planar(c, &planarSource.frame, &planarDestination.frame, nullptr);
         }, ZIDIZAZ_ERROR_NULL_POINTER, "settings"},
        {"no Y plane", planar([](auto& in, auto&) { in.data[0] = nullptr; }), ZIDIZAZ_ERROR_NULL_POINTER, "data[0]"},
        {"no Cr plane", planar([](auto&, auto& out) { out.data[2] = nullptr; }), ZIDIZAZ_ERROR_NULL_POINTER, "data[2]"},
        {"width 0", planar([](auto& in, auto&) { in.width = 0; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "empty"},
        {"height -3", planar([](auto& in, auto&) { in.height = -3; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "empty"},
        {"bit depth 7", planar([](auto& in, auto&) { in.bit_depth = 7; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "bit_depth"},
        {"bit depth 17", planar([](auto&, auto& out) { out.bit_depth = 17; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "bit_depth"},
        {"chroma 4", planar([](auto& in, auto&) { in.chroma = static_cast<zidizaz_chroma>(4); }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "chroma"},
        {"chroma -1", planar([](auto& in, auto&) { in.chroma = static_cast<zidizaz_chroma>(-1); }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "chroma"},
        {"range 2", planar([](auto& in, auto&) { in.range = static_cast<zidizaz_range>(2); }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "range"},
        {"luma stride short", planar([](auto& in, auto&) { in.stride[0] = 63; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
         "stride[0]"},
        {"negative stride", planar([](auto& in, auto&) { in.stride[1] = -32; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
         "stride[1]"},
        // 4:2:2 chroma rows are as long as 4:2:0 ones but there are twice as many.
        {"chroma planes of another layout", planar([](auto& in, auto&) { in.chroma = ZIDIZAZ_CHROMA_444; }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "stride[1]"},
        {"16-bit samples in 8-bit rows", planar([](auto& in, auto&) { in.bit_depth = 10; }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "stride[0]"},
        {"sample step short", planar([](auto& in, auto&) { in.bit_depth = 10; in.sample_step[0] = 1; }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "sample_step[0]"},
        {"interleaving beyond the stride", planar([](auto& in, auto&) { in.sample_step[1] = 2; }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "stride[1]"},
        {"sample step beyond the address space", planar([](auto& in, auto&) { in.sample_step[0] = PTRDIFF_MAX / 4; }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "address space"},
        {"stride beyond the address space", planar([](auto& in, auto&) { in.stride[0] = PTRDIFF_MAX / 8; }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "address space"},
        {"destination of another width", planar([](auto&, auto& out) { out.width = 62; }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "width 62 differs"},
        {"destination of another height", planar([](auto&, auto& out) { out.height = 40; }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "height"},
        {"destination of another layout", planar([](auto&, auto& out) { out.chroma = ZIDIZAZ_CHROMA_MONO; }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "chroma"},
        {"destination of another range", planar([](auto&, auto& out) { out.range = ZIDIZAZ_RANGE_FULL; }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "range"},
        {"in place", planar([](auto& in, auto& out) { out = in; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "overlaps"},
        {"destination chroma over source luma", planar([](auto& in, auto& out) { out.data[1] = in.data[0]; }),
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "overlaps"},
        {"planar beyond the context", planar([&](auto& in, auto& out) {
             // Both frames are widened together, because a difference between source and
             // destination is a fault of its own with another status.
             for (zidizaz_planar_frame* f : {&in, &out}) f->width = 65;
             // The strides have to follow the new width, or the stride check would answer instead:
             // 65 bytes for luma and (65 + 1) / 2 = 33 for chroma.
             in.stride[0] = out.stride[0] = 65;
             in.stride[1] = in.stride[2] = out.stride[1] = out.stride[2] = 33;
             // Big enough buffers for the checks of the planes themselves.
             static std::vector<std::uint8_t> a(65 * 48 * 2), b(65 * 48 * 2);
             // The vectors are static because the filter is called after this lambda has returned.
             // They hold 6240 bytes: luma takes the first 3120, and the chroma planes of 33 * 24 =
             // 792 bytes start at 3120 and 4680, so nothing overlaps or runs past the end.
             in.data[0] = a.data(); in.data[1] = a.data() + 65 * 48; in.data[2] = a.data() + 65 * 72;
             out.data[0] = b.data(); out.data[1] = b.data() + 65 * 48; out.data[2] = b.data() + 65 * 72;
         }), ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "65x48"},

        // The conversions on their own.
        {"to yc no source", [&](zidizaz_context*) { return zidizaz_planar_to_yc(nullptr, dst, 64); },
         ZIDIZAZ_ERROR_NULL_POINTER, "source"},
        {"to yc no destination", [&](zidizaz_context*) { return zidizaz_planar_to_yc(&planarSource.frame, nullptr, 64); },
         ZIDIZAZ_ERROR_NULL_POINTER, "destination"},
        {"to yc stride short", [&](zidizaz_context*) { return zidizaz_planar_to_yc(&planarSource.frame, dst, 32); },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "stride"},
        {"to planar no destination", [&](zidizaz_context*) { return zidizaz_yc_to_planar(src, 64, nullptr); },
         ZIDIZAZ_ERROR_NULL_POINTER, "destination"},
        {"to planar no source", [&](zidizaz_context*) { return zidizaz_yc_to_planar(nullptr, 64, &planarDestination.frame); },
         ZIDIZAZ_ERROR_NULL_POINTER, "source"},
        {"to planar bad depth", [&](zidizaz_context*) {
             // Works on a copy, so the depth of the shared destination frame stays valid for the
             // later checks.
             zidizaz_planar_frame out = planarDestination.frame;
             out.bit_depth = 0;
             return zidizaz_yc_to_planar(src, 64, &out);
         }, ZIDIZAZ_ERROR_INVALID_ARGUMENT, "bit_depth"},

        // Names.
        {"isa from no name", [](zidizaz_context*) { zidizaz_isa isa; return zidizaz_isa_from_name(nullptr, &isa); },
         ZIDIZAZ_ERROR_NULL_POINTER, "name"},
        {"isa to nowhere", [](zidizaz_context*) { return zidizaz_isa_from_name("sse2", nullptr); },
         ZIDIZAZ_ERROR_NULL_POINTER, "isa"},
        {"isa unknown", [](zidizaz_context*) { zidizaz_isa isa; return zidizaz_isa_from_name("AVX-512", &isa); },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "reference, sse2, avx2 or best"},
    };
    // Taken before the first call, so that one comparison after the loop covers all the rows.
    const std::vector<zidizaz_yc_pixel> destinationBefore = destination;
    const std::vector<std::uint8_t> planarBefore = planarDestination.bytes;
    for (const Misuse& misuse : misuses) {
        // The call comes first and its message is read straight after it, since the next failing
        // call on this thread replaces the text.
        EXPECT_EQ(misuse.call(context_), misuse.status) << misuse.what;
        EXPECT_NE(std::string(zidizaz_last_error()).find(misuse.messagePart), std::string::npos)
            << misuse.what << ": " << zidizaz_last_error();
    }
    // The spoiled frames were copies, but their plane pointers still led to these bytes, so a
    // write made by one of the planar rows would be seen here as well.
    EXPECT_TRUE(sameBytes(destination, destinationBefore)) << "a refused call wrote its destination";
    EXPECT_EQ(planarDestination.bytes, planarBefore) << "a refused call wrote its destination";

    // After all that the context still works, and the last message stays.
    EXPECT_EQ(zidizaz_filter_yc(context_, src, dst, 64, 48, 64, &settings), ZIDIZAZ_OK);
    // A successful call does not clear the text. Callers must therefore look at the status to
    // learn whether a call failed, not at whether there is a message.
    EXPECT_NE(std::string(zidizaz_last_error()), "");
}

// Passes null or unknown values to functions that mostly have no status to return. They must come
// back without a crash and, where they return something, with a value that can be told from a real
// answer.
TEST(CInterface, QueriesWithoutAContextAnswerNeutrally) {
    EXPECT_EQ(zidizaz_context_threads(nullptr), 0);
    // ZIDIZAZ_ISA_BEST can stand for the absence of a context because a real one reports the
    // concrete level it has chosen, as the test of the levels checks.
    EXPECT_EQ(zidizaz_context_isa(nullptr), ZIDIZAZ_ISA_BEST);
    zidizaz_context_destroy(nullptr);
    zidizaz_default_settings(nullptr);
    zidizaz_default_context_options(nullptr);
    EXPECT_EQ(zidizaz_settings_are_identity(nullptr), 0);
    // An unknown level has no name at all, whereas an unknown status still gets a text, so only
    // the result of zidizaz_isa_name needs a null check before printing.
    EXPECT_EQ(zidizaz_isa_name(static_cast<zidizaz_isa>(7)), nullptr);
    EXPECT_STREQ(zidizaz_status_name(static_cast<zidizaz_status>(-99)), "unknown status");
}

TEST(CInterface, MessagesArePerThread) {
    zidizaz_isa isa;
    ASSERT_EQ(zidizaz_isa_from_name("fast", &isa), ZIDIZAZ_ERROR_INVALID_ARGUMENT);
    // A starting value that the library would not return: if the thread did not store anything,
    // the comparison with an empty string would fail.
    std::string elsewhere = "unset";
    // The join makes the assignment visible here before the string is read, and a temporary thread
    // object destroyed while still joinable would end the program.
    std::thread([&] { elsewhere = zidizaz_last_error(); }).join();
    EXPECT_EQ(elsewhere, "");
    // The query on the other thread has not disturbed the message that belongs to this one.
    EXPECT_NE(std::string(zidizaz_last_error()).find("fast"), std::string::npos);
}

TEST(CInterface, VersionsAndNames) {
    // Compares the number compiled in from the header with the one the linked library reports, so
    // a mismatch between the two shows here.
    EXPECT_EQ(zidizaz_api_version(), static_cast<unsigned>(ZIDIZAZ_API_VERSION));
    EXPECT_GT(std::strlen(zidizaz_version_string()), 0u);
    for (zidizaz_isa isa : {ZIDIZAZ_ISA_BEST, ZIDIZAZ_ISA_REFERENCE, ZIDIZAZ_ISA_SSE2, ZIDIZAZ_ISA_AVX2}) {
        // Starts outside the valid levels, so the comparison passes only if the function has
        // really written its result.
        zidizaz_isa back = static_cast<zidizaz_isa>(-1);
        ASSERT_EQ(zidizaz_isa_from_name(zidizaz_isa_name(isa), &back), ZIDIZAZ_OK);
        EXPECT_EQ(back, isa);
    }
    // The answer has to be a concrete level, not the request for the best one.
    EXPECT_NE(zidizaz_best_isa(), ZIDIZAZ_ISA_BEST);
    const zidizaz_settings settings = defaults();
    // These values are part of the interface: callers who keep the defaults would get different
    // pictures if they changed.
    EXPECT_EQ(settings.strength, 50);
    EXPECT_EQ(settings.threshold, 50);
    EXPECT_EQ(settings.mode, 0);
    EXPECT_EQ(settings.show_high_band, 0);
    EXPECT_FALSE(zidizaz_settings_are_identity(&settings));
    // The members are strength, threshold, mode and show_high_band. A threshold of 0 or below
    // makes the settings an identity whatever the strength, and a show_high_band of 2 does not
    // count as switched on.
    for (const zidizaz_settings identity : {zidizaz_settings{50, 0, 0, 0}, zidizaz_settings{50, -1, 0, 2}}) {
        EXPECT_TRUE(zidizaz_settings_are_identity(&identity));
    }
    // With the high band shown, a threshold of 0 is no longer an identity, because the output is
    // then something other than the picture.
    const zidizaz_settings highBand{50, 0, 0, 1};
    EXPECT_FALSE(zidizaz_settings_are_identity(&highBand));
}

// ---------------------------------------------------------------------------
// Valid calls: the engine's bits.

std::vector<zidizaz_yc_pixel> engineOutput(const std::vector<zidizaz_yc_pixel>& source, std::int32_t width,
                                           std::int32_t height, std::int32_t stride, const zidizaz_settings& s) {
    // Calls the engine directly at its reference level, with work frames of just the size needed.
    // The result is what the tests hold the C interface to, so it must not go through that
    // interface itself.
    zidizaz::SizedWorkFrames work(width, height);
    // The padding gets the same -1 as in the destinations of the tests, otherwise the comparison
    // of whole buffers would fail on pixels that nobody is meant to write.
    std::vector<zidizaz_yc_pixel> destination(source.size(), zidizaz_yc_pixel{-1, -1, -1});
    zidizaz::Settings settings;
    settings.strength = s.strength;
    settings.threshold = s.threshold;
    settings.mode = s.mode;
    settings.showHighBand = s.show_high_band;
    // The casts rely on the public pixel and the engine's pixel having the same size and member
    // order. A change to only one of them would break this call.
    zidizaz::filterFrame(reinterpret_cast<const YcPixel*>(source.data()), reinterpret_cast<YcPixel*>(destination.data()),
                         zidizaz::FrameShape{width, height, stride}, settings, work.context(),
                         zidizaz::InstructionSet::Reference);
    return destination;
}

TEST(CInterface, YcFramesGiveTheEngineBitsForEveryLevelAndThreadCount) {
    // Three ways through the filter: the defaults, stronger values in mode 1, and the high band as
    // the output.
    const zidizaz_settings settingsList[] = {defaults(), {120, 150, 1, 0}, {50, 50, 0, 1}};
    // The width is no multiple of 8, so rows end in a remainder of 3 pixels, and the stride leaves
    // 5 unused pixels after them whose -1 must survive.
    const std::int32_t width = 75, height = 53, stride = 80;
    const std::vector<zidizaz_yc_pixel> source = pictureLike(width, height, stride, 7);
    for (const zidizaz_settings& settings : settingsList) {
        // Computed once for each group of settings; the eight combinations of level and thread
        // count below must all match it bit for bit.
        const std::vector<zidizaz_yc_pixel> expected = engineOutput(source, width, height, stride, settings);
        for (zidizaz_isa isa : {ZIDIZAZ_ISA_REFERENCE, ZIDIZAZ_ISA_SSE2, ZIDIZAZ_ISA_AVX2, ZIDIZAZ_ISA_BEST}) {
            for (std::int32_t threads : {1, 3}) {
                // A context made smaller than the frame and grown to fit it.
                zidizaz_context* context = makeContext(16, 16, threads, isa);
                ASSERT_EQ(zidizaz_context_reserve(context, width, height), ZIDIZAZ_OK);
                EXPECT_EQ(zidizaz_context_threads(context), threads);
                // Even a context made with ZIDIZAZ_ISA_BEST must report which level it really
                // uses.
                EXPECT_NE(zidizaz_context_isa(context), ZIDIZAZ_ISA_BEST);
                std::vector<zidizaz_yc_pixel> destination(source.size(), zidizaz_yc_pixel{-1, -1, -1});
                ASSERT_EQ(zidizaz_filter_yc(context, source.data(), destination.data(), width, height, stride, &settings),
                          ZIDIZAZ_OK)
                    << zidizaz_last_error();
                EXPECT_TRUE(sameBytes(destination, expected))
                    << zidizaz_isa_name(isa) << ", " << threads << " threads, threshold " << settings.threshold;
                zidizaz_context_destroy(context);
            }
        }
    }
}

// The planar path: conversion in, the engine, conversion out, for planes with
// padded rows, interleaved chroma (NV12) and 16-bit words; nothing outside
// the planes' samples is written.
TEST(CInterface, PlanarFramesAreConvertedFilteredAndConvertedBack) {
    struct Case {
        const char* name;
        zidizaz_chroma chroma;
        std::int32_t bitDepth;
        // Bytes added to the end of each row.
        std::ptrdiff_t padding;
        bool interleaved;
    };
    const Case cases[] = {
        {"420 8-bit packed", ZIDIZAZ_CHROMA_420, 8, 0, false},
        {"420 8-bit padded rows", ZIDIZAZ_CHROMA_420, 8, 13, false},
        {"NV12", ZIDIZAZ_CHROMA_420, 8, 0, true},
        {"422 10-bit padded", ZIDIZAZ_CHROMA_422, 10, 6, false},
        {"444 12-bit", ZIDIZAZ_CHROMA_444, 12, 0, false},
        {"mono 16-bit", ZIDIZAZ_CHROMA_MONO, 16, 4, false},
        {"P010-like interleaved 10-bit", ZIDIZAZ_CHROMA_420, 10, 0, true},
    };
    // Both sides are odd, so with halved chroma the last sample of a row or column covers a single
    // pixel: the chroma planes are 19x15.
    const std::int32_t width = 37, height = 29;
    const zidizaz_settings settings{80, 120, 0, 0};
    for (const Case& c : cases) {
        // The picture, in YcPixel and as caller planes.
        const std::vector<zidizaz_yc_pixel> picture = pictureLike(width, height, width, 3);
        PlanarBuffer source(width, height, c.chroma, c.bitDepth, c.padding);
        PlanarBuffer destination(width, height, c.chroma, c.bitDepth, c.padding);
        if (c.interleaved) {
            // Cb and Cr share one plane, alternating: the Cr plane's rows hold the pairs.
            for (PlanarBuffer* buffer : {&source, &destination}) {
                zidizaz_planar_frame& f = buffer->frame;
                const std::ptrdiff_t sample = c.bitDepth > 8 ? 2 : 1;
                // One row now holds 19 pairs, which is 38 bytes at 8 bits and 76 at 10. The
                // interleaved cases have no padding, so 15 such rows fill exactly the space that
                // the constructor gave to the two separate chroma planes.
                f.stride[1] = f.stride[2] = 2 * ((width + 1) / 2) * sample;
                // Cr begins one sample after Cb, and the step of two samples set next makes the
                // two take turns along the row.
                f.data[2] = static_cast<std::uint8_t*>(f.data[1]) + sample;
                f.sample_step[1] = f.sample_step[2] = 2 * sample;
            }
        }
        ASSERT_EQ(zidizaz_yc_to_planar(picture.data(), width, &source.frame), ZIDIZAZ_OK) << c.name << zidizaz_last_error();
        // Kept so that each run can start from the same bytes and so that the expected result has
        // the same padding.
        const std::vector<std::uint8_t> untouched = destination.bytes;

        // What the filter must give: the conversion on its own, the engine, the way back.
        std::vector<zidizaz_yc_pixel> decoded(static_cast<std::size_t>(width) * height);
        // The expectation starts from the planes rather than from the picture above, since
        // rounding to the bit depth and reducing the chroma have already changed the pixels.
        ASSERT_EQ(zidizaz_planar_to_yc(&source.frame, decoded.data(), width), ZIDIZAZ_OK);
        const std::vector<zidizaz_yc_pixel> filtered = engineOutput(decoded, width, height, width, settings);
        PlanarBuffer expected(width, height, c.chroma, c.bitDepth, c.padding);
        expected.bytes = untouched;
        // Takes over the strides and sample steps of the interleaved layout, but also pointers
        // into the destination's bytes, which the loop below has to replace.
        if (c.interleaved) expected.frame = destination.frame;
        // Gives each plane the same offset in expected.bytes as it has in the destination. For
        // NV12 at 37x29 these are 0, 1073 and 1074. Without this the conversion would write into
        // the destination and leave expected unfinished.
        for (int p = 0; p < 3; ++p) {
            expected.frame.data[p] = expected.bytes.data() + (static_cast<std::uint8_t*>(destination.frame.data[p]) -
                                                              destination.bytes.data());
        }
        ASSERT_EQ(zidizaz_yc_to_planar(filtered.data(), width, &expected.frame), ZIDIZAZ_OK);

        for (std::int32_t threads : {1, 4}) {
            zidizaz_context* context = makeContext(width, height, threads);
            // Undoes the previous run, so a call that wrote nothing could not pass on its
            // predecessor's output. The sizes are equal, so the storage and the plane pointers
            // into it stay.
            destination.bytes = untouched;
            ASSERT_EQ(zidizaz_filter_planar(context, &source.frame, &destination.frame, &settings), ZIDIZAZ_OK)
                << c.name << ": " << zidizaz_last_error();
            // Compares the whole buffer, so a byte changed in the row padding fails just as a
            // wrong sample does.
            EXPECT_EQ(destination.bytes, expected.bytes) << c.name << ", " << threads << " threads";
            zidizaz_context_destroy(context);
        }
        EXPECT_NE(destination.bytes, untouched) << c.name << ": nothing was written";
    }
}

// Settings that change nothing: the planes come back as the conversion
// round trip gives them (the library copies them where that is the same),
// codes above the depth's largest as the largest, 16-bit codes reduced, and
// nothing outside the samples written.
TEST(CInterface, PlanarFramesComeBackAsTheRoundTripGivesThemAtSettingsThatChangeNothing) {
    struct Case {
        const char* name;
        zidizaz_chroma chroma;
        std::int32_t bitDepth;
        // Applied to both frames, as the filter refuses a source and destination whose ranges
        // differ.
        zidizaz_range range;
        std::ptrdiff_t padding;
        bool interleaved;
    };
    const Case cases[] = {
        {"420 8-bit packed", ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED, 0, false},
        {"NV12 full range", ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_FULL, 0, true},
        {"422 9-bit padded", ZIDIZAZ_CHROMA_422, 9, ZIDIZAZ_RANGE_LIMITED, 6, false},
        {"420 10-bit interleaved", ZIDIZAZ_CHROMA_420, 10, ZIDIZAZ_RANGE_LIMITED, 0, true},
        {"444 12-bit full range", ZIDIZAZ_CHROMA_444, 12, ZIDIZAZ_RANGE_FULL, 2, false},
        {"420 13-bit", ZIDIZAZ_CHROMA_420, 13, ZIDIZAZ_RANGE_LIMITED, 0, false},
        {"mono 16-bit", ZIDIZAZ_CHROMA_MONO, 16, ZIDIZAZ_RANGE_LIMITED, 4, false},
    };
    const std::int32_t width = 37, height = 29;
    std::mt19937 random(17);
    for (const Case& c : cases) {
        PlanarBuffer source(width, height, c.chroma, c.bitDepth, c.padding);
        PlanarBuffer destination(width, height, c.chroma, c.bitDepth, c.padding);
        for (PlanarBuffer* buffer : {&source, &destination}) {
            zidizaz_planar_frame& f = buffer->frame;
            f.range = c.range;
            if (c.interleaved) {
                const std::ptrdiff_t sample = c.bitDepth > 8 ? 2 : 1;
                // The same pairing of Cb and Cr as in the test before, done for both buffers so
                // that their layouts agree.
                f.stride[1] = f.stride[2] = 2 * ((width + 1) / 2) * sample;
                f.data[2] = static_cast<std::uint8_t*>(f.data[1]) + sample;
                f.sample_step[1] = f.sample_step[2] = 2 * sample;
            }
        }
        // A few words beyond the depth (a damaged stream).
        if (c.bitDepth > 8 && c.bitDepth < 16) {
            // Picks one of the 16-bit words and sets the top bit of its high byte, which makes the
            // code at least 32768, far above the 1023 of a 10-bit sample. Depths of 8 and 16 are
            // left out because their words have no bits to spare.
            for (int i = 0; i < 20; ++i) source.bytes[(random() % (source.bytes.size() / 2)) * 2 + 1] |= 0x80;
        }
        const std::vector<std::uint8_t> untouched = destination.bytes;
        std::vector<zidizaz_yc_pixel> decoded(static_cast<std::size_t>(width) * height);
        ASSERT_EQ(zidizaz_planar_to_yc(&source.frame, decoded.data(), width), ZIDIZAZ_OK) << c.name;
        // The round trip is written into the destination itself, so the expected bytes copied
        // below already contain the right padding without a third buffer.
        ASSERT_EQ(zidizaz_yc_to_planar(decoded.data(), width, &destination.frame), ZIDIZAZ_OK) << c.name;
        const std::vector<std::uint8_t> expected = destination.bytes;
        // The second settings have a strength of 200 and mode 3, which must not matter once the
        // threshold is below 1 and the high band is not shown.
        for (const zidizaz_settings settings : {zidizaz_settings{50, 0, 0, 0}, zidizaz_settings{200, -1, 3, 2}}) {
            for (std::int32_t threads : {1, 4}) {
                zidizaz_context* context = makeContext(width, height, threads);
                // The destination still holds the expected result from the round trip or from the
                // run before. Without this reset a filter that did nothing would pass.
                destination.bytes = untouched;
                ASSERT_EQ(zidizaz_filter_planar(context, &source.frame, &destination.frame, &settings), ZIDIZAZ_OK)
                    << c.name << ": " << zidizaz_last_error();
                EXPECT_EQ(destination.bytes, expected) << c.name << ", threshold " << settings.threshold << ", "
                                                       << threads << " threads";
                zidizaz_context_destroy(context);
            }
        }
    }
}

}  // namespace
