// SPDX-License-Identifier: BSD-2-Clause
// The C interface as a caller meets it: every misuse answered with a status
// and a message, each limit tried at its largest accepted and its smallest
// refused value (this suite also runs under the sanitizers, so a misuse that
// reached memory, or a size that overflowed, would show); and valid calls
// giving exactly the engine's bits whatever the threads, the level or the
// frames' layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/frame_driver.h"
#include "engine/work_frames.h"
#include "zidizaz/zidizaz.h"

namespace {

using zidizaz::YcPixel;

// A frame with block steps on a gentle wave, so that the smoother has work.
std::vector<zidizaz_yc_pixel> pictureLike(std::int32_t width, std::int32_t height, std::int32_t stride,
                                          std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-20, 20);
    std::vector<zidizaz_yc_pixel> frame(static_cast<std::size_t>(stride) * height, zidizaz_yc_pixel{-1, -1, -1});
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const double wave = 1200.0 * std::sin(x / 19.0) * std::cos(y / 13.0);
            const int step = ((x / 8) * 37 + (y / 8) * 53) % 96;
            frame[static_cast<std::size_t>(y) * stride + x] = zidizaz_yc_pixel{
                static_cast<std::int16_t>(2048 + wave + step + noise(random)),
                static_cast<std::int16_t>(wave / 3 + noise(random)), static_cast<std::int16_t>(step + noise(random))};
        }
    }
    return frame;
}

bool sameBytes(const std::vector<zidizaz_yc_pixel>& a, const std::vector<zidizaz_yc_pixel>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

zidizaz_settings settingsWith(std::int32_t strength, std::int32_t threshold, std::int32_t mode,
                              std::int32_t showHighBand) {
    zidizaz_settings settings;
    zidizaz_default_settings(&settings);
    settings.strength = strength;
    settings.threshold = threshold;
    settings.mode = mode;
    settings.show_high_band = showHighBand;
    return settings;
}

zidizaz_settings defaults() {
    zidizaz_settings settings;
    zidizaz_default_settings(&settings);
    return settings;
}

zidizaz_context_options optionsFor(std::int32_t width, std::int32_t height, std::int32_t threads = 1,
                                   zidizaz_isa isa = ZIDIZAZ_ISA_BEST) {
    zidizaz_context_options options;
    zidizaz_default_context_options(&options);
    options.max_width = width;
    options.max_height = height;
    options.threads = threads;
    options.isa = isa;
    return options;
}

zidizaz_context* makeContext(std::int32_t width, std::int32_t height, std::int32_t threads = 1,
                             zidizaz_isa isa = ZIDIZAZ_ISA_BEST) {
    const zidizaz_context_options options = optionsFor(width, height, threads, isa);
    zidizaz_context* context = nullptr;
    EXPECT_EQ(zidizaz_context_create(&options, &context), ZIDIZAZ_OK) << zidizaz_last_error();
    return context;
}

// The planes of `frames` frames of one format packed back to back in one
// block of caller-owned bytes (so that a test can make two of them meet or
// overlap by exactly one byte), each plane's rows `padding` bytes longer than
// its samples; random codes within the bit depth.
struct PlanarFrames {
    std::vector<std::uint8_t> bytes;
    std::vector<zidizaz_planar_frame> frames;

    PlanarFrames(int count, std::int32_t width, std::int32_t height, zidizaz_chroma chroma = ZIDIZAZ_CHROMA_420,
                 std::int32_t bitDepth = 8, std::ptrdiff_t padding = 0) {
        const std::ptrdiff_t sample = bitDepth > 8 ? 2 : 1;
        const std::int32_t chromaWidth = chroma == ZIDIZAZ_CHROMA_444   ? width
                                         : chroma == ZIDIZAZ_CHROMA_411 ? (width + 3) / 4
                                                                        : (width + 1) / 2;
        const std::int32_t chromaHeight = chroma == ZIDIZAZ_CHROMA_420 ? (height + 1) / 2 : height;
        const std::ptrdiff_t strides[3] = {width * sample + padding, chromaWidth * sample + padding,
                                           chromaWidth * sample + padding};
        const std::int32_t rows[3] = {height, chromaHeight, chromaHeight};
        std::size_t frameBytes = 0;
        std::size_t offsets[3] = {};
        for (int p = 0; p < 3; ++p) {
            offsets[p] = frameBytes;
            frameBytes += static_cast<std::size_t>(strides[p]) * rows[p];
        }
        bytes.assign(frameBytes * count, 0);
        std::mt19937 random(width * 31 + height);
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random() & 0xFF);
        if (sample == 2) {
            // Codes within the depth: clear the high byte's excess bits.
            for (std::size_t i = 1; i < bytes.size(); i += 2) bytes[i] &= static_cast<std::uint8_t>((1 << (bitDepth - 8)) - 1);
        }
        for (int f = 0; f < count; ++f) {
            zidizaz_planar_frame frame;
            zidizaz_default_planar_frame(&frame);
            frame.width = width;
            frame.height = height;
            frame.chroma = chroma;
            frame.bit_depth = bitDepth;
            frame.range = ZIDIZAZ_RANGE_LIMITED;
            for (int p = 0; p < 3; ++p) {
                frame.data[p] = bytes.data() + frameBytes * f + offsets[p];
                frame.stride[p] = strides[p];
            }
            frames.push_back(frame);
        }
    }
    zidizaz_planar_frame& operator[](int index) { return frames[static_cast<std::size_t>(index)]; }

    // Cb and Cr share one plane, alternating (NV12, P010): the Cb plane's
    // rows hold the pairs. For frames made without padding.
    void interleaveChroma() {
        for (zidizaz_planar_frame& f : frames) {
            const std::ptrdiff_t sample = f.bit_depth > 8 ? 2 : 1;
            f.stride[1] = f.stride[2] = 2 * f.stride[1];  // both planes' rows, unpadded
            f.data[2] = static_cast<std::uint8_t*>(f.data[1]) + sample;
            f.sample_step[1] = f.sample_step[2] = 2 * sample;
        }
    }
};

std::uint8_t* bytesOf(void* pointer) { return static_cast<std::uint8_t*>(pointer); }

// Addresses of frames that are never touched: a call refused before it reads
// anything may be given anything, and these lie far apart.
template <typename T>
T* untouchable(std::uintptr_t terabytes) {
    return reinterpret_cast<T*>(terabytes << 40);
}

// ---------------------------------------------------------------------------
// Misuse: one row per fault or boundary, the status it must give and a word
// of the message. Each row runs on a fresh fixture: a 64x48 context on one
// thread, YcPixel frames of 64x48 and 8-bit 4:2:0 planar frames of 64x48,
// each source and its destination back to back in one block.

constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 48;
constexpr std::int32_t kChromaBytes = (kWidth / 2) * (kHeight / 2);
constexpr std::int32_t kFramePixels = kWidth * kHeight;

class CInterfaceMisuse;

struct Misuse {
    std::string name;
    std::function<zidizaz_status(CInterfaceMisuse&)> call;
    zidizaz_status status;
    const char* messagePart;  // nullptr for ZIDIZAZ_OK
};

// A row as the test's name shows it (the test framework would otherwise
// print the row's bytes, pointers included, into the name that ctest keeps,
// which then changes from build to build).
void PrintTo(const Misuse& misuse, std::ostream* out) { *out << misuse.name; }

class CInterfaceMisuse : public ::testing::TestWithParam<Misuse> {
public:
    zidizaz_context* context = nullptr;
    zidizaz_settings settings = defaults();
    std::vector<zidizaz_yc_pixel> yc;  // source, then destination
    PlanarFrames planar{2, kWidth, kHeight};
    zidizaz_planar_frame& in = planar[0];
    zidizaz_planar_frame& out = planar[1];

    zidizaz_yc_pixel* src() { return yc.data(); }
    zidizaz_yc_pixel* dst() { return yc.data() + kFramePixels; }
    zidizaz_status filterYc(const zidizaz_yc_pixel* source, zidizaz_yc_pixel* destination, std::int32_t width,
                            std::int32_t height, std::int32_t stride) {
        return zidizaz_filter_yc(context, source, destination, width, height, stride, &settings);
    }
    zidizaz_status filterPlanar() { return zidizaz_filter_planar(context, &in, &out, &settings); }

protected:
    void SetUp() override {
        context = makeContext(kWidth, kHeight);
        yc = pictureLike(kWidth, 2 * kHeight, kWidth, 1);
    }
    void TearDown() override { zidizaz_context_destroy(context); }
};

using Call = std::function<zidizaz_status(CInterfaceMisuse&)>;

// A filter_planar call after `spoil` has changed the frames.
Call planar(std::function<void(zidizaz_planar_frame& in, zidizaz_planar_frame& out)> spoil) {
    return [spoil](CInterfaceMisuse& t) {
        spoil(t.in, t.out);
        return t.filterPlanar();
    };
}

// A context made from options after `spoil`; a refused one leaves NULL.
Call options(std::function<void(zidizaz_context_options&)> spoil) {
    return [spoil](CInterfaceMisuse&) {
        // Room for a struct larger than this header's.
        struct {
            zidizaz_context_options options;
            std::uint32_t beyond[4];
        } caller;
        std::memset(&caller, 0xA5, sizeof caller);
        zidizaz_default_context_options(&caller.options);
        spoil(caller.options);
        zidizaz_context* made = reinterpret_cast<zidizaz_context*>(&caller);  // must be reset
        const zidizaz_status status = zidizaz_context_create(&caller.options, &made);
        EXPECT_EQ(made == nullptr, status != ZIDIZAZ_OK);
        zidizaz_context_destroy(made);
        return status;
    };
}

// A planar frame with a chroma plane stride of INT32_MAX, so that a width of
// INT32_MAX passes the luma plane's checks and reaches the chroma plane's
// (1073741824 samples a row, for which 32 bytes are too short).
void widestLuma(zidizaz_planar_frame& frame) {
    frame.width = INT32_MAX;
    frame.stride[0] = INT32_MAX;
}

// A conversion, planar to YcPixel or back, of a width x height frame whose
// planes and pixels lie at untouchable addresses (for a size that the call
// must refuse before it reads a sample), or in memory of their own.
Call conversion(bool toYc, std::int32_t width, std::int32_t height, zidizaz_chroma chroma, std::int32_t bitDepth,
                bool inMemory = false) {
    return [=](CInterfaceMisuse&) {
        zidizaz_planar_frame frame;
        zidizaz_default_planar_frame(&frame);
        frame.width = width;
        frame.height = height;
        frame.chroma = chroma;
        frame.bit_depth = bitDepth;
        const std::int64_t sample = bitDepth > 8 ? 2 : 1;
        const std::int64_t chromaWidth = chroma == ZIDIZAZ_CHROMA_444   ? width
                                         : chroma == ZIDIZAZ_CHROMA_411 ? width / 4 + (width % 4 != 0)
                                                                        : width / 2 + width % 2;
        const std::int64_t chromaHeight = chroma == ZIDIZAZ_CHROMA_420 ? height / 2 + height % 2 : height;
        const std::int64_t widths[3] = {width, chromaWidth, chromaWidth};
        const std::int64_t heights[3] = {height, chromaHeight, chromaHeight};
        std::vector<std::uint8_t> planes;
        std::vector<zidizaz_yc_pixel> pixels;
        if (inMemory) {
            planes.resize(static_cast<std::size_t>((widths[0] * heights[0] + 2 * widths[1] * heights[1]) * sample));
            pixels.resize(static_cast<std::size_t>(std::int64_t{width} * height));
        }
        std::int64_t offset = 0;
        for (int p = 0; p < 3; ++p) {
            frame.stride[p] = static_cast<std::ptrdiff_t>(widths[p] * sample);
            frame.data[p] = inMemory ? planes.data() + offset : untouchable<std::uint8_t>(3 + p);
            offset += widths[p] * heights[p] * sample;
        }
        zidizaz_yc_pixel* yc = inMemory ? pixels.data() : untouchable<zidizaz_yc_pixel>(1);
        return toYc ? zidizaz_planar_to_yc(&frame, yc, width) : zidizaz_yc_to_planar(yc, width, &frame);
    };
}

// Interleaved destination chroma (NV12) in the destination's chroma bytes:
// rows of 64 bytes (32 pairs), or of `stride` bytes.
void interleave(zidizaz_planar_frame& frame, std::ptrdiff_t crOffset = 1, std::ptrdiff_t stride = 2 * (kWidth / 2)) {
    frame.data[2] = bytesOf(frame.data[1]) + crOffset;
    frame.stride[1] = frame.stride[2] = stride;
    frame.sample_step[1] = frame.sample_step[2] = 2;
}

const Misuse kMisuses[] = {
    // Context creation: the options, each limit on both sides of its edge.
    {"NoOptions", [](auto&) { zidizaz_context* c; return zidizaz_context_create(nullptr, &c); },
     ZIDIZAZ_ERROR_NULL_POINTER, "options"},
    {"NoContextOut", [](auto&) {
         const zidizaz_context_options o = optionsFor(16, 16);
         return zidizaz_context_create(&o, nullptr);
     }, ZIDIZAZ_ERROR_NULL_POINTER, "context"},
    {"OptionsStructSize0", options([](auto& o) { o.struct_size = 0; }), ZIDIZAZ_ERROR_VERSION,
     "options.struct_size 0 is below the 20 bytes"},
    {"OptionsOneByteShortOfTheFirstRelease", options([](auto& o) { o.struct_size = 19; }), ZIDIZAZ_ERROR_VERSION,
     "zidizaz_default_context_options"},
    {"OptionsOfTheFirstRelease", options([](auto& o) { o.struct_size = 20; }), ZIDIZAZ_OK, nullptr},
    {"OptionsLargerThanTheLibraryKnows", options([](auto& o) { o.struct_size += 16; }), ZIDIZAZ_OK, nullptr},
    {"MaxWidth0", options([](auto& o) { o.max_width = 0; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "empty"},
    {"MaxWidth1", options([](auto& o) { o.max_width = 1; }), ZIDIZAZ_OK, nullptr},
    {"MaxHeightMinus5", options([](auto& o) { o.max_height = -5; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "empty"},
    {"MaxWidthAtTheLimit", options([](auto& o) { o.max_width = ZIDIZAZ_MAX_FRAME_SIDE; o.max_height = 16; }),
     ZIDIZAZ_OK, nullptr},
    {"MaxWidthBeyondTheLimit", options([](auto& o) { o.max_width = ZIDIZAZ_MAX_FRAME_SIDE + 1; o.max_height = 16; }),
     ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "32768 pixels a side"},
    {"MaxHeightAtTheLimit", options([](auto& o) { o.max_width = 16; o.max_height = ZIDIZAZ_MAX_FRAME_SIDE; }),
     ZIDIZAZ_OK, nullptr},
    {"MaxHeightBeyondTheLimit", options([](auto& o) { o.max_width = 16; o.max_height = ZIDIZAZ_MAX_FRAME_SIDE + 1; }),
     ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "16x32769"},
    {"MaxWidthIntMax", options([](auto& o) { o.max_width = INT32_MAX; }), ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "a side"},
    {"ThreadsMinus1", options([](auto& o) { o.threads = -1; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "threads -1"},
    {"Threads0IsAllCores", options([](auto& o) { o.threads = 0; }), ZIDIZAZ_OK, nullptr},
    // The largest count passes the thread check and meets the next one,
    // without 1024 threads being started.
    {"ThreadsAtTheLimit", options([](auto& o) { o.threads = ZIDIZAZ_MAX_THREADS; o.isa = static_cast<zidizaz_isa>(5); }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "isa 5"},
    {"ThreadsBeyondTheLimit", options([](auto& o) { o.threads = ZIDIZAZ_MAX_THREADS + 1; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "threads 1025"},
    {"IsaAvx2", options([](auto& o) { o.isa = ZIDIZAZ_ISA_AVX2; }), ZIDIZAZ_OK, nullptr},
    // A level the machine may lack is accepted and runs as the best one below it.
    {"IsaAvx512", options([](auto& o) { o.isa = ZIDIZAZ_ISA_AVX512; }), ZIDIZAZ_OK, nullptr},
    {"Isa5", options([](auto& o) { o.isa = static_cast<zidizaz_isa>(5); }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "isa 5"},
    {"IsaMinus1", options([](auto& o) { o.isa = static_cast<zidizaz_isa>(-1); }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "isa -1"},

    // Growing a context.
    {"ReserveNoContext", [](auto&) { return zidizaz_context_reserve(nullptr, 10, 10); }, ZIDIZAZ_ERROR_NULL_POINTER,
     "context"},
    {"Reserve0Wide", [](auto& t) { return zidizaz_context_reserve(t.context, 0, 10); }, ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "empty"},
    {"ReserveWidthAtTheLimit", [](auto& t) { return zidizaz_context_reserve(t.context, ZIDIZAZ_MAX_FRAME_SIDE, 16); },
     ZIDIZAZ_OK, nullptr},
    {"ReserveWidthBeyondTheLimit",
     [](auto& t) { return zidizaz_context_reserve(t.context, ZIDIZAZ_MAX_FRAME_SIDE + 1, 16); },
     ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "a side"},
    {"ReserveHeightAtTheLimit", [](auto& t) { return zidizaz_context_reserve(t.context, 16, ZIDIZAZ_MAX_FRAME_SIDE); },
     ZIDIZAZ_OK, nullptr},
    {"ReserveHeightBeyondTheLimit",
     [](auto& t) { return zidizaz_context_reserve(t.context, 16, ZIDIZAZ_MAX_FRAME_SIDE + 1); },
     ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "16x32769"},

    // Settings.
    {"YcNoSettings", [](auto& t) { return zidizaz_filter_yc(t.context, t.src(), t.dst(), 64, 48, 64, nullptr); },
     ZIDIZAZ_ERROR_NULL_POINTER, "settings"},
    {"YcSettingsStructSize0", [](auto& t) { t.settings.struct_size = 0; return t.filterYc(t.src(), t.dst(), 64, 48, 64); },
     ZIDIZAZ_ERROR_VERSION, "settings.struct_size 0"},
    {"PlanarSettingsOneByteShortOfTheFirstRelease",
     [](auto& t) { t.settings.struct_size = 19; return t.filterPlanar(); }, ZIDIZAZ_ERROR_VERSION,
     "zidizaz_default_settings"},
    {"PlanarSettingsOfTheFirstRelease", [](auto& t) { t.settings.struct_size = 20; return t.filterPlanar(); },
     ZIDIZAZ_OK, nullptr},

    // YcPixel frames.
    {"YcNoContext", [](auto& t) { return zidizaz_filter_yc(nullptr, t.src(), t.dst(), 64, 48, 64, &t.settings); },
     ZIDIZAZ_ERROR_NULL_POINTER, "context"},
    {"YcNoSource", [](auto& t) { return t.filterYc(nullptr, t.dst(), 64, 48, 64); }, ZIDIZAZ_ERROR_NULL_POINTER,
     "source"},
    {"YcNoDestination", [](auto& t) { return t.filterYc(t.src(), nullptr, 64, 48, 64); }, ZIDIZAZ_ERROR_NULL_POINTER,
     "destination"},
    {"YcWidth0", [](auto& t) { return t.filterYc(t.src(), t.dst(), 0, 48, 64); }, ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "empty"},
    {"YcHeightMinus1", [](auto& t) { return t.filterYc(t.src(), t.dst(), 64, -1, 64); },
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "empty"},
    {"YcStrideOfTheWidth", [](auto& t) { return t.filterYc(t.src(), t.dst(), 64, 48, 64); }, ZIDIZAZ_OK, nullptr},
    {"YcStrideShortOfTheWidth", [](auto& t) { return t.filterYc(t.src(), t.dst(), 64, 48, 63); },
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "stride 63"},
    // 2^31 - 1 pixels from the first to the last pass that check (and meet
    // the context's size); one more does not. The frames are never read.
    {"YcSpanOf2To31Minus1", [](auto& t) {
         return t.filterYc(untouchable<zidizaz_yc_pixel>(1), untouchable<zidizaz_yc_pixel>(2), 65, 2, INT32_MAX - 65);
     }, ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "65x2"},
    {"YcSpanOf2To31", [](auto& t) {
         return t.filterYc(untouchable<zidizaz_yc_pixel>(1), untouchable<zidizaz_yc_pixel>(2), 65, 2, INT32_MAX - 64);
     }, ZIDIZAZ_ERROR_INVALID_ARGUMENT, "2^31"},
    {"YcIntMaxRows", [](auto& t) {
         return t.filterYc(untouchable<zidizaz_yc_pixel>(1), untouchable<zidizaz_yc_pixel>(2), 1, INT32_MAX, 2);
     }, ZIDIZAZ_ERROR_INVALID_ARGUMENT, "2^31"},
    {"YcOddAddress", [](auto& t) {
         return t.filterYc(reinterpret_cast<zidizaz_yc_pixel*>(bytesOf(t.src()) + 1), t.dst(), 8, 8, 8);
     }, ZIDIZAZ_ERROR_INVALID_ARGUMENT, "aligned"},
    {"YcInPlace", [](auto& t) { return t.filterYc(t.dst(), t.dst(), 64, 48, 64); }, ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "overlaps"},
    {"YcDestinationRightAfterTheSource", [](auto& t) { return t.filterYc(t.src(), t.dst(), 64, 48, 64); }, ZIDIZAZ_OK,
     nullptr},
    // The smallest overlap aligned frames can have: the source's last field.
    {"YcDestinationOnTheSourcesLastField", [](auto& t) {
         return t.filterYc(t.src(), reinterpret_cast<zidizaz_yc_pixel*>(bytesOf(t.dst()) - 2), 64, 48, 64);
     }, ZIDIZAZ_ERROR_INVALID_ARGUMENT, "overlaps"},
    {"YcWidthOfTheContext", [](auto& t) { return t.filterYc(t.src(), t.dst(), 64, 24, 64); }, ZIDIZAZ_OK, nullptr},
    {"YcWiderThanTheContext", [](auto& t) { return t.filterYc(t.src(), t.dst(), 65, 24, 65); },
     ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "zidizaz_context_reserve"},
    {"YcHeightOfTheContext", [](auto& t) { return t.filterYc(t.src(), t.dst(), 16, 48, 16); }, ZIDIZAZ_OK, nullptr},
    {"YcTallerThanTheContext", [](auto& t) { return t.filterYc(t.src(), t.dst(), 16, 49, 16); },
     ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "64x48"},

    // Planar frames: pointers and struct sizes.
    {"PlanarNoContext", [](auto& t) { return zidizaz_filter_planar(nullptr, &t.in, &t.out, &t.settings); },
     ZIDIZAZ_ERROR_NULL_POINTER, "context"},
    {"PlanarNoSource", [](auto& t) { return zidizaz_filter_planar(t.context, nullptr, &t.out, &t.settings); },
     ZIDIZAZ_ERROR_NULL_POINTER, "source"},
    {"PlanarNoDestination", [](auto& t) { return zidizaz_filter_planar(t.context, &t.in, nullptr, &t.settings); },
     ZIDIZAZ_ERROR_NULL_POINTER, "destination"},
    {"PlanarNoSettings", [](auto& t) { return zidizaz_filter_planar(t.context, &t.in, &t.out, nullptr); },
     ZIDIZAZ_ERROR_NULL_POINTER, "settings"},
    {"SourceStructSize0", planar([](auto& in, auto&) { in.struct_size = 0; }), ZIDIZAZ_ERROR_VERSION,
     "source.struct_size 0"},
    {"DestinationOneByteShortOfTheFirstRelease",
     planar([](auto&, auto& out) {
         out.struct_size = static_cast<std::uint32_t>(offsetof(zidizaz_planar_frame, sample_step) + 3 * sizeof(ptrdiff_t) - 1);
     }),
     ZIDIZAZ_ERROR_VERSION, "zidizaz_default_planar_frame"},
    {"NoYPlane", planar([](auto& in, auto&) { in.data[0] = nullptr; }), ZIDIZAZ_ERROR_NULL_POINTER, "data[0]"},
    {"NoCrPlane", planar([](auto&, auto& out) { out.data[2] = nullptr; }), ZIDIZAZ_ERROR_NULL_POINTER, "data[2]"},
    {"MonoReadsNoChromaPlane", planar([](auto& in, auto& out) {
         in.chroma = out.chroma = ZIDIZAZ_CHROMA_MONO;
         in.data[1] = in.data[2] = out.data[1] = out.data[2] = nullptr;
     }), ZIDIZAZ_OK, nullptr},

    // Planar frames: sizes, layouts, depths, ranges, each at its edges.
    {"Width0", planar([](auto& in, auto&) { in.width = 0; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "empty"},
    {"HeightMinus3", planar([](auto& in, auto&) { in.height = -3; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "empty"},
    {"BitDepth7", planar([](auto& in, auto&) { in.bit_depth = 7; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "bit_depth 7"},
    // 16 bits pass the depth check and meet the rows' (too short for words).
    {"BitDepth16", planar([](auto& in, auto&) { in.bit_depth = 16; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "stride[0] 64"},
    {"BitDepth17", planar([](auto&, auto& out) { out.bit_depth = 17; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "bit_depth 17"},
    // 4 is 4:1:1 (since interface 1.2): 48 chroma rows of 16 samples fill
    // the bytes of 24 rows of 32.
    {"Chroma411", planar([](auto& in, auto& out) {
         for (zidizaz_planar_frame* f : {&in, &out}) {
             f->chroma = ZIDIZAZ_CHROMA_411;
             f->stride[1] = f->stride[2] = kWidth / 4;
         }
     }), ZIDIZAZ_OK, nullptr},
    {"Chroma411RowsBeyondTheirStride", planar([](auto& in, auto& out) {
         in.chroma = out.chroma = ZIDIZAZ_CHROMA_411;
         in.stride[1] = kWidth / 4 - 1;
     }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "stride[1] 15 is shorter than a row of the plane (16 bytes"},
    {"Chroma5", planar([](auto& in, auto&) { in.chroma = static_cast<zidizaz_chroma>(5); }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "chroma 5 is no layout; use ZIDIZAZ_CHROMA_420, _422, _411, _444 or _MONO"},
    {"ChromaMinus1", planar([](auto& in, auto&) { in.chroma = static_cast<zidizaz_chroma>(-1); }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "chroma -1"},
    {"Range2", planar([](auto& in, auto&) { in.range = static_cast<zidizaz_range>(2); }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "range 2"},
    {"LumaStrideOfARow", planar([](auto& in, auto&) { in.stride[0] = 64; }), ZIDIZAZ_OK, nullptr},
    {"LumaStrideShortOfARow", planar([](auto& in, auto&) { in.stride[0] = 63; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "stride[0] 63"},
    {"ChromaStrideShortOfARow", planar([](auto&, auto& out) { out.stride[2] = 31; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "stride[2] 31"},
    {"NegativeStride", planar([](auto& in, auto&) { in.stride[1] = -32; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "stride[1]"},
    // 4:4:4 chroma rows are twice as long as 4:2:0 ones.
    {"ChromaPlanesOfAnotherLayout", planar([](auto& in, auto&) { in.chroma = ZIDIZAZ_CHROMA_444; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "stride[1]"},
    // A sample step of the sample size passes and meets the rows' check.
    {"SampleStepOfASample", planar([](auto& in, auto&) { in.bit_depth = 10; in.sample_step[0] = 2; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "stride[0] 64 is shorter than a row of the plane (128 bytes"},
    {"SampleStepShortOfASample", planar([](auto& in, auto&) { in.bit_depth = 10; in.sample_step[0] = 1; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "sample_step[0] 1"},
    {"InterleavingBeyondTheStride", planar([](auto& in, auto&) { in.sample_step[1] = 2; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "stride[1]"},
    {"SampleStepBeyondTheAddressSpace", planar([](auto& in, auto&) { in.sample_step[0] = PTRDIFF_MAX / 4; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "address space"},
    {"StrideBeyondTheAddressSpace", planar([](auto& in, auto&) { in.stride[0] = PTRDIFF_MAX / 8; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "address space"},
    // Sides of INT32_MAX: the chroma plane's size is computed without
    // overflow (1073741824 samples a row) before the frame is refused.
    {"Planar420WidthIntMax", planar([](auto& in, auto&) { widestLuma(in); }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "1073741824 samples"},
    {"Planar422WidthIntMax", planar([](auto&, auto& out) { widestLuma(out); out.chroma = ZIDIZAZ_CHROMA_422; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "1073741824 samples"},
    {"Planar411WidthIntMax", planar([](auto& in, auto&) { widestLuma(in); in.chroma = ZIDIZAZ_CHROMA_411; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "536870912 samples"},
    {"Planar420HeightIntMax", planar([](auto& in, auto&) { in.height = INT32_MAX; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "height 48 differs from the source's 2147483647"},
    {"DestinationOfAnotherWidth", planar([](auto&, auto& out) { out.width = 62; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "width 62 differs"},
    {"DestinationOfAnotherHeight", planar([](auto&, auto& out) { out.height = 40; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "height"},
    {"DestinationOfAnotherLayout", planar([](auto&, auto& out) { out.chroma = ZIDIZAZ_CHROMA_MONO; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "chroma"},
    {"DestinationOfAnotherRange", planar([](auto&, auto& out) { out.range = ZIDIZAZ_RANGE_FULL; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "range"},
    {"PlanarWiderThanTheContext", planar([](auto& in, auto& out) {
         // 65 columns in the same bytes: rows of 65 luma and 33 chroma bytes
         // over 47 luma and 23 chroma rows fit in what 64 x 48 take.
         for (zidizaz_planar_frame* f : {&in, &out}) {
             f->width = 65;
             f->height = 46;
             f->stride[0] = 65;
             f->stride[1] = f->stride[2] = 33;
         }
     }), ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "65x46"},

    // Planar frames: planes that overlap, and planes that only just do not.
    {"InPlace", planar([](auto& in, auto& out) { out = in; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT, "overlaps source"},
    {"DestinationRightAfterTheSource", planar([](auto&, auto&) {}), ZIDIZAZ_OK, nullptr},
    {"DestinationOnTheSourcesLastByte",
     planar([](auto&, auto& out) { out.data[0] = bytesOf(out.data[0]) - 1; }), ZIDIZAZ_ERROR_INVALID_ARGUMENT,
     "destination data[0] (Y) overlaps source data[2] (Cr)"},
    {"DestinationChromaOverSourceLuma", planar([](auto& in, auto& out) { out.data[1] = in.data[0]; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "overlaps source data[0] (Y)"},
    // The band threads would race on bytes that two destination planes share.
    {"DestinationCbIsItsY", planar([](auto&, auto& out) { out.data[1] = out.data[0]; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "destination data[1] (Cb) overlaps destination data[0] (Y)"},
    {"DestinationCbOnItsYsLastByte", planar([](auto&, auto& out) { out.data[1] = bytesOf(out.data[1]) - 1; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "destination data[1] (Cb) overlaps destination data[0] (Y)"},
    {"DestinationCrOneByteIntoItsCb", planar([](auto&, auto& out) { out.data[2] = bytesOf(out.data[1]) + 1; }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "destination data[2] (Cr) overlaps destination data[1] (Cb)"},
    {"DestinationCrRightAfterItsCb", planar([](auto&, auto& out) { out.data[2] = bytesOf(out.data[1]) + kChromaBytes; }),
     ZIDIZAZ_OK, nullptr},
    {"DestinationNv12", planar([](auto&, auto& out) { interleave(out); }), ZIDIZAZ_OK, nullptr},
    // Rows of 63 bytes hold 32 Cb and 31 Cr samples; Cr's 32nd is the next row's first Cb.
    {"DestinationNv12RowsOneByteShort", planar([](auto&, auto& out) { interleave(out, 1, 63); }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "destination data[2] (Cr) overlaps destination data[1] (Cb)"},
    {"DestinationNv12CrOnTheNextCb", planar([](auto&, auto& out) { interleave(out, 2); }),
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "destination data[2] (Cr) overlaps destination data[1] (Cb)"},

    // The conversions on their own.
    {"ToYcNoSource", [](auto& t) { return zidizaz_planar_to_yc(nullptr, t.dst(), 64); }, ZIDIZAZ_ERROR_NULL_POINTER,
     "source"},
    {"ToYcNoDestination", [](auto& t) { return zidizaz_planar_to_yc(&t.in, nullptr, 64); }, ZIDIZAZ_ERROR_NULL_POINTER,
     "destination"},
    {"ToYcSourceStructSize0", [](auto& t) { t.in.struct_size = 0; return zidizaz_planar_to_yc(&t.in, t.dst(), 64); },
     ZIDIZAZ_ERROR_VERSION, "zidizaz_default_planar_frame"},
    {"ToYcStrideShort", [](auto& t) { return zidizaz_planar_to_yc(&t.in, t.dst(), 63); },
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "stride 63"},
    {"ToYc420WidthIntMax", [](auto& t) { widestLuma(t.in); return zidizaz_planar_to_yc(&t.in, t.dst(), 64); },
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "1073741824 samples"},
    {"ToYc420HeightIntMax", [](auto& t) { t.in.height = INT32_MAX; return zidizaz_planar_to_yc(&t.in, t.dst(), 64); },
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "2^31"},
    {"ToYcOverTheSource", [](auto& t) {
         return zidizaz_planar_to_yc(&t.in, reinterpret_cast<zidizaz_yc_pixel*>(bytesOf(t.in.data[2])), 64);
     }, ZIDIZAZ_ERROR_INVALID_ARGUMENT, "overlaps data[2] (Cr)"},
    {"ToPlanarNoDestination", [](auto& t) { return zidizaz_yc_to_planar(t.src(), 64, nullptr); },
     ZIDIZAZ_ERROR_NULL_POINTER, "destination"},
    {"ToPlanarNoSource", [](auto& t) { return zidizaz_yc_to_planar(nullptr, 64, &t.out); }, ZIDIZAZ_ERROR_NULL_POINTER,
     "source"},
    {"ToPlanarBitDepth0", [](auto& t) { t.out.bit_depth = 0; return zidizaz_yc_to_planar(t.src(), 64, &t.out); },
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "bit_depth"},
    {"ToPlanar422WidthIntMax", [](auto& t) {
         widestLuma(t.out);
         t.out.chroma = ZIDIZAZ_CHROMA_422;
         return zidizaz_yc_to_planar(t.src(), 64, &t.out);
     }, ZIDIZAZ_ERROR_INVALID_ARGUMENT, "1073741824 samples"},
    {"ToPlanarCbIsItsY", [](auto& t) { t.out.data[1] = t.out.data[0]; return zidizaz_yc_to_planar(t.src(), 64, &t.out); },
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "destination data[1] (Cb) overlaps destination data[0] (Y)"},
    {"ToPlanarNv12", [](auto& t) { interleave(t.out); return zidizaz_yc_to_planar(t.src(), 64, &t.out); }, ZIDIZAZ_OK,
     nullptr},
    // The sides a context takes, and no more (the engine's row arithmetic is
    // made for those); everyMisuse adds frames of 1 x 2^31 - 1 and
    // 2^31 - 1 x 1, which pass every other check, in every layout.
    {"ToYcHeightAtTheLimit", conversion(true, 1, ZIDIZAZ_MAX_FRAME_SIDE, ZIDIZAZ_CHROMA_420, 8, true), ZIDIZAZ_OK,
     nullptr},
    {"ToYcHeightBeyondTheLimit", conversion(true, 1, ZIDIZAZ_MAX_FRAME_SIDE + 1, ZIDIZAZ_CHROMA_420, 8, true),
     ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "1x32769 is beyond 32768 pixels a side"},
    {"ToPlanarWidthAtTheLimit", conversion(false, ZIDIZAZ_MAX_FRAME_SIDE, 1, ZIDIZAZ_CHROMA_422, 10, true),
     ZIDIZAZ_OK, nullptr},
    {"ToPlanarWidthBeyondTheLimit", conversion(false, ZIDIZAZ_MAX_FRAME_SIDE + 1, 1, ZIDIZAZ_CHROMA_422, 10, true),
     ZIDIZAZ_ERROR_FRAME_TOO_LARGE, "32769x1 is beyond 32768 pixels a side"},

    // Names.
    {"IsaFromNoName", [](auto&) { zidizaz_isa isa; return zidizaz_isa_from_name(nullptr, &isa); },
     ZIDIZAZ_ERROR_NULL_POINTER, "name"},
    {"IsaToNowhere", [](auto&) { return zidizaz_isa_from_name("sse2", nullptr); }, ZIDIZAZ_ERROR_NULL_POINTER, "isa"},
    {"IsaUnknown", [](auto&) { zidizaz_isa isa; return zidizaz_isa_from_name("AVX-512", &isa); },
     ZIDIZAZ_ERROR_INVALID_ARGUMENT, "reference, sse2, avx2, avx512 or best"},
};

// The table, and the conversions of frames with a side of 2^31 - 1 in every
// layout and at the depths of one byte, the fewest bits in a word and the
// most: every one passes the checks of strides, spans and overlaps and is
// refused for its size, before the engine's arithmetic in 32 bits meets it.
std::vector<Misuse> everyMisuse() {
    std::vector<Misuse> rows(std::begin(kMisuses), std::end(kMisuses));
    const std::pair<zidizaz_chroma, const char*> layouts[] = {{ZIDIZAZ_CHROMA_420, "420"},
                                                              {ZIDIZAZ_CHROMA_422, "422"},
                                                              {ZIDIZAZ_CHROMA_411, "411"},
                                                              {ZIDIZAZ_CHROMA_444, "444"},
                                                              {ZIDIZAZ_CHROMA_MONO, "Mono"}};
    for (bool toYc : {true, false})
        for (const auto& [chroma, layout] : layouts)
            for (std::int32_t bitDepth : {8, 9, 16})
                for (bool tall : {true, false}) {
                    const std::int32_t width = tall ? 1 : INT32_MAX, height = tall ? INT32_MAX : 1;
                    rows.push_back({std::string(toYc ? "ToYc" : "ToPlanar") + layout + "Depth" +
                                        std::to_string(bitDepth) + (tall ? "Width1HeightIntMax" : "WidthIntMaxHeight1"),
                                    conversion(toYc, width, height, chroma, bitDepth), ZIDIZAZ_ERROR_FRAME_TOO_LARGE,
                                    tall ? "1x2147483647 is beyond 32768" : "2147483647x1 is beyond 32768"});
                }
    return rows;
}

TEST_P(CInterfaceMisuse, AnswersWithAStatusAndAMessage) {
    const Misuse& misuse = GetParam();
    const std::vector<zidizaz_yc_pixel> ycBefore = yc;
    const std::vector<std::uint8_t> planarBefore = planar.bytes;
    const zidizaz_status status = misuse.call(*this);
    ASSERT_EQ(status, misuse.status) << zidizaz_status_name(status) << ": " << zidizaz_last_error();
    if (status == ZIDIZAZ_OK) return;
    EXPECT_NE(std::string(zidizaz_last_error()).find(misuse.messagePart), std::string::npos) << zidizaz_last_error();
    EXPECT_TRUE(sameBytes(yc, ycBefore)) << "a refused call wrote a frame";
    EXPECT_EQ(planar.bytes, planarBefore) << "a refused call wrote a frame";

    // After a refusal the context still works, and the message stays.
    const std::string message = zidizaz_last_error();
    if (context != nullptr) {
        const zidizaz_settings plain = defaults();
        EXPECT_EQ(zidizaz_filter_yc(context, src(), dst(), 64, 48, 64, &plain), ZIDIZAZ_OK) << zidizaz_last_error();
    }
    EXPECT_EQ(zidizaz_last_error(), message);
}

INSTANTIATE_TEST_SUITE_P(EveryEntryPoint, CInterfaceMisuse, ::testing::ValuesIn(everyMisuse()),
                         [](const ::testing::TestParamInfo<Misuse>& row) { return row.param.name; });

// ---------------------------------------------------------------------------
// One call at a time on a context.

// A second call on a context while one runs used to hand the thread pool a
// frame of its own, and both calls then waited for ever. It is refused at
// once now, writing nothing, and the first call's result is unharmed.
TEST(CInterfaceContext, ASecondCallWhileOneRunsIsRefusedAsBusy) {
    const std::int32_t width = 640, height = 480;
    zidizaz_context* context = makeContext(width, height, 4);
    const zidizaz_settings settings = defaults();
    const std::vector<zidizaz_yc_pixel> source = pictureLike(width, height, width, 5);
    std::vector<zidizaz_yc_pixel> expected(source.size());
    ASSERT_EQ(zidizaz_filter_yc(context, source.data(), expected.data(), width, height, width, &settings), ZIDIZAZ_OK);

    std::atomic<bool> stop{false};
    std::atomic<int> wrongResults{0};
    std::thread busy([&] {
        std::vector<zidizaz_yc_pixel> destination(source.size());
        while (!stop) {
            // This thread's calls meet the other's too, and are refused alike.
            const zidizaz_status status =
                zidizaz_filter_yc(context, source.data(), destination.data(), width, height, width, &settings);
            if (status != ZIDIZAZ_ERROR_BUSY && (status != ZIDIZAZ_OK || !sameBytes(destination, expected))) {
                ++wrongResults;
            }
        }
    });
    // The other thread's calls follow each other closely; tries at any moment
    // meet one of them within a few (or the calls hang, which the suite's
    // timeout reports).
    const std::vector<zidizaz_yc_pixel> untouched(64 * 48, zidizaz_yc_pixel{7, 7, 7});
    std::vector<zidizaz_yc_pixel> small = untouched;
    const std::vector<zidizaz_yc_pixel> smallSource = pictureLike(64, 48, 64, 6);
    int refused = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (refused < 3 && std::chrono::steady_clock::now() < deadline) {
        small = untouched;
        const zidizaz_status status = zidizaz_filter_yc(context, smallSource.data(), small.data(), 64, 48, 64, &settings);
        if (status == ZIDIZAZ_ERROR_BUSY) {
            ++refused;
            EXPECT_TRUE(sameBytes(small, untouched)) << "a refused call wrote its destination";
            EXPECT_NE(std::string(zidizaz_last_error()).find("the context is in use by another call"), std::string::npos)
                << zidizaz_last_error();
        } else {
            EXPECT_EQ(status, ZIDIZAZ_OK) << zidizaz_last_error();
        }
    }
    stop = true;
    busy.join();
    EXPECT_GE(refused, 3) << "no call met another one in 20 seconds";
    EXPECT_EQ(wrongResults, 0);
    EXPECT_STREQ(zidizaz_status_name(ZIDIZAZ_ERROR_BUSY), "busy");
    zidizaz_context_destroy(context);
}

// ---------------------------------------------------------------------------
// Queries, names, versions, defaults.

TEST(CInterface, QueriesWithoutAContextAnswerNeutrally) {
    EXPECT_EQ(zidizaz_context_threads(nullptr), 0);
    EXPECT_EQ(zidizaz_context_isa(nullptr), ZIDIZAZ_ISA_BEST);
    zidizaz_context_destroy(nullptr);
    zidizaz_default_settings(nullptr);
    zidizaz_default_planar_frame(nullptr);
    zidizaz_default_context_options(nullptr);
    EXPECT_EQ(zidizaz_settings_are_identity(nullptr), 0);
    EXPECT_EQ(zidizaz_isa_name(static_cast<zidizaz_isa>(7)), nullptr);
    EXPECT_STREQ(zidizaz_status_name(static_cast<zidizaz_status>(-99)), "unknown status");
    EXPECT_STREQ(zidizaz_status_name(ZIDIZAZ_ERROR_INTERNAL), "internal error");
}

TEST(CInterface, MessagesArePerThread) {
    zidizaz_isa isa;
    ASSERT_EQ(zidizaz_isa_from_name("fast", &isa), ZIDIZAZ_ERROR_INVALID_ARGUMENT);
    std::string elsewhere = "unset";
    std::thread([&] { elsewhere = zidizaz_last_error(); }).join();
    EXPECT_EQ(elsewhere, "");
    EXPECT_NE(std::string(zidizaz_last_error()).find("fast"), std::string::npos);
}

TEST(CInterface, VersionsNamesAndDefaults) {
    EXPECT_EQ(zidizaz_api_version(), static_cast<unsigned>(ZIDIZAZ_API_VERSION));
    // The release's major number is the interface's.
    EXPECT_EQ(std::string(zidizaz_version_string()).rfind(std::to_string(ZIDIZAZ_API_VERSION_MAJOR) + ".", 0), 0u)
        << zidizaz_version_string();
    for (zidizaz_isa isa :
         {ZIDIZAZ_ISA_BEST, ZIDIZAZ_ISA_REFERENCE, ZIDIZAZ_ISA_SSE2, ZIDIZAZ_ISA_AVX2, ZIDIZAZ_ISA_AVX512}) {
        zidizaz_isa back = static_cast<zidizaz_isa>(-1);
        ASSERT_EQ(zidizaz_isa_from_name(zidizaz_isa_name(isa), &back), ZIDIZAZ_OK);
        EXPECT_EQ(back, isa);
    }
    EXPECT_NE(zidizaz_best_isa(), ZIDIZAZ_ISA_BEST);

    const zidizaz_settings settings = defaults();
    EXPECT_EQ(settings.struct_size, sizeof(zidizaz_settings));
    EXPECT_EQ(settings.strength, ZIDIZAZ_STRENGTH_DEFAULT);
    EXPECT_EQ(settings.threshold, ZIDIZAZ_THRESHOLD_DEFAULT);
    EXPECT_EQ(settings.mode, ZIDIZAZ_MODE_DEFAULT);
    EXPECT_EQ(settings.show_high_band, ZIDIZAZ_SHOW_HIGH_BAND_DEFAULT);
    EXPECT_FALSE(zidizaz_settings_are_identity(&settings));
    for (const zidizaz_settings identity : {settingsWith(50, 0, 0, 0), settingsWith(50, -1, 0, 2)}) {
        EXPECT_TRUE(zidizaz_settings_are_identity(&identity));
    }
    const zidizaz_settings highBand = settingsWith(50, 0, 0, 1);
    EXPECT_FALSE(zidizaz_settings_are_identity(&highBand));
    zidizaz_settings unsized = settingsWith(50, 0, 0, 0);
    unsized.struct_size = 0;
    EXPECT_FALSE(zidizaz_settings_are_identity(&unsized));

    zidizaz_context_options options;
    zidizaz_default_context_options(&options);
    EXPECT_EQ(options.struct_size, sizeof options);
    EXPECT_EQ(options.max_width, ZIDIZAZ_DEFAULT_MAX_WIDTH);
    EXPECT_EQ(options.max_height, ZIDIZAZ_DEFAULT_MAX_HEIGHT);
    EXPECT_EQ(options.threads, 0);
    EXPECT_EQ(options.isa, ZIDIZAZ_ISA_BEST);

    zidizaz_planar_frame frame;
    std::memset(&frame, 0x5A, sizeof frame);
    zidizaz_default_planar_frame(&frame);
    EXPECT_EQ(frame.struct_size, sizeof frame);
    EXPECT_EQ(frame.width, 0);
    EXPECT_EQ(frame.height, 0);
    EXPECT_EQ(frame.chroma, ZIDIZAZ_CHROMA_420);
    EXPECT_EQ(frame.bit_depth, ZIDIZAZ_MIN_BIT_DEPTH);
    EXPECT_EQ(frame.range, ZIDIZAZ_RANGE_LIMITED);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(frame.data[p], nullptr);
        EXPECT_EQ(frame.stride[p], 0);
        EXPECT_EQ(frame.sample_step[p], 0);
    }
}

// The structs of this header have no padding, so that the first release's
// sizes (which the library takes as the smallest it accepts) are the ends of
// their last fields, on every platform.
static_assert(sizeof(zidizaz_settings) == offsetof(zidizaz_settings, show_high_band) + sizeof(std::int32_t));
static_assert(sizeof(zidizaz_context_options) == offsetof(zidizaz_context_options, isa) + sizeof(zidizaz_isa));
static_assert(sizeof(zidizaz_planar_frame) == offsetof(zidizaz_planar_frame, sample_step) + 3 * sizeof(std::ptrdiff_t));

// ---------------------------------------------------------------------------
// Valid calls: the engine's bits.

std::vector<zidizaz_yc_pixel> engineOutput(const std::vector<zidizaz_yc_pixel>& source, std::int32_t width,
                                           std::int32_t height, std::int32_t stride, const zidizaz_settings& s) {
    zidizaz::SizedWorkFrames work(width, height);
    std::vector<zidizaz_yc_pixel> destination(source.size(), zidizaz_yc_pixel{-1, -1, -1});
    zidizaz::Settings settings;
    settings.strength = s.strength;
    settings.threshold = s.threshold;
    settings.mode = s.mode;
    settings.showHighBand = s.show_high_band;
    zidizaz::filterFrame(reinterpret_cast<const YcPixel*>(source.data()), reinterpret_cast<YcPixel*>(destination.data()),
                         zidizaz::FrameShape{width, height, stride}, settings, work.context(),
                         zidizaz::InstructionSet::Reference);
    return destination;
}

TEST(CInterface, YcFramesGiveTheEngineBitsForEveryLevelAndThreadCount) {
    const zidizaz_settings settingsList[] = {defaults(), settingsWith(120, 150, 1, 0), settingsWith(50, 50, 0, 1)};
    const std::int32_t width = 75, height = 53, stride = 80;
    const std::vector<zidizaz_yc_pixel> source = pictureLike(width, height, stride, 7);
    for (const zidizaz_settings& settings : settingsList) {
        const std::vector<zidizaz_yc_pixel> expected = engineOutput(source, width, height, stride, settings);
        for (zidizaz_isa isa :
             {ZIDIZAZ_ISA_REFERENCE, ZIDIZAZ_ISA_SSE2, ZIDIZAZ_ISA_AVX2, ZIDIZAZ_ISA_AVX512, ZIDIZAZ_ISA_BEST}) {
            for (std::int32_t threads : {1, 3}) {
                // A context made smaller than the frame and grown to fit it.
                zidizaz_context* context = makeContext(16, 16, threads, isa);
                ASSERT_EQ(zidizaz_context_reserve(context, width, height), ZIDIZAZ_OK);
                EXPECT_EQ(zidizaz_context_threads(context), threads);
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

// Several frames in one call: each comes out as one call a frame gives it,
// on one thread and on several, and a refused call names the frame and
// writes nothing.
TEST(CInterface, FramesInOneCallGiveTheBitsOfOneCallAFrame) {
    const std::int32_t width = 75, height = 70, count = 3;
    PlanarFrames frames(2 * count, width, height);  // the sources, then the destinations
    const zidizaz_settings settings = settingsWith(80, 120, 0, 0);
    std::vector<std::vector<std::uint8_t>> expected;
    {
        zidizaz_context* context = makeContext(width, height, 1);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(zidizaz_filter_planar(context, &frames[i], &frames[count + i], &settings), ZIDIZAZ_OK);
            const auto* start = static_cast<const std::uint8_t*>(frames[count + i].data[0]);
            expected.emplace_back(start, start + frames.bytes.size() / (2 * count));
        }
        zidizaz_context_destroy(context);
    }
    const std::vector<std::uint8_t> sources(frames.bytes.begin(), frames.bytes.begin() + frames.bytes.size() / 2);
    for (std::int32_t threads : {1, 4}) {
        zidizaz_context* context = makeContext(width, height, threads);
        std::fill(frames.bytes.begin() + frames.bytes.size() / 2, frames.bytes.end(), std::uint8_t{0});
        ASSERT_EQ(zidizaz_filter_planar_frames(context, count, &frames[0], &frames[count], &settings), ZIDIZAZ_OK)
            << zidizaz_last_error();
        for (int i = 0; i < count; ++i) {
            const auto* start = static_cast<const std::uint8_t*>(frames[count + i].data[0]);
            EXPECT_TRUE(std::equal(expected[static_cast<std::size_t>(i)].begin(),
                                   expected[static_cast<std::size_t>(i)].end(), start))
                << "frame " << i << " on " << threads << " threads";
        }
        EXPECT_TRUE(std::equal(sources.begin(), sources.end(), frames.bytes.begin())) << "a source was written";
        zidizaz_context_destroy(context);
    }

    struct Refused {
        const char* name;
        std::function<zidizaz_status(zidizaz_context*, std::vector<zidizaz_planar_frame>&)> call;
        zidizaz_status status;
        const char* messagePart;
    };
    const Refused refused[] = {
        {"count 0", [&](auto* c, auto& f) { return zidizaz_filter_planar_frames(c, 0, &f[0], &f[count], &settings); },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "count 0 is outside 1 to 16"},
        {"count beyond the limit",
         [&](auto* c, auto& f) {
             return zidizaz_filter_planar_frames(c, ZIDIZAZ_MAX_FRAMES_PER_CALL + 1, &f[0], &f[count], &settings);
         },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "count 17"},
        {"no sources", [&](auto* c, auto& f) { return zidizaz_filter_planar_frames(c, count, nullptr, &f[count], &settings); },
         ZIDIZAZ_ERROR_NULL_POINTER, "sources is NULL"},
        {"no settings", [&](auto* c, auto& f) { return zidizaz_filter_planar_frames(c, count, &f[0], &f[count], nullptr); },
         ZIDIZAZ_ERROR_NULL_POINTER, "settings"},
        {"a frame of another height",
         [&](auto* c, auto& f) {
             f[1].height = height - 2;
             return zidizaz_filter_planar_frames(c, count, &f[0], &f[count], &settings);
         },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "frame 1"},
        {"a destination over another frame's source",
         [&](auto* c, auto& f) {
             f[count + 2] = f[1];
             return zidizaz_filter_planar_frames(c, count, &f[0], &f[count], &settings);
         },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "frame 2"},
        {"two destinations over each other",
         [&](auto* c, auto& f) {
             f[count + 1] = f[count];
             return zidizaz_filter_planar_frames(c, count, &f[0], &f[count], &settings);
         },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "frame 0"},
        // The library steps through the arrays by their first frame's
        // struct_size, so every frame must have it.
        {"a source of another struct_size",
         [&](auto* c, auto& f) {
             f[1].struct_size += 8;
             return zidizaz_filter_planar_frames(c, count, &f[0], &f[count], &settings);
         },
         ZIDIZAZ_ERROR_INVALID_ARGUMENT, "sources[1].struct_size 104 differs from sources[0]'s 96"},
        {"a destination not started from its default function",
         [&](auto* c, auto& f) {
             f[count + 2].struct_size = 0;
             return zidizaz_filter_planar_frames(c, count, &f[0], &f[count], &settings);
         },
         ZIDIZAZ_ERROR_VERSION, "destinations[2].struct_size 0 is below"},
        {"a bad plane of the last source",
         [&](auto* c, auto& f) {
             f[count - 1].data[0] = nullptr;
             return zidizaz_filter_planar_frames(c, count, &f[0], &f[count], &settings);
         },
         ZIDIZAZ_ERROR_NULL_POINTER, "sources[2]"},
    };
    for (const Refused& r : refused) {
        zidizaz_context* context = makeContext(width, height, 2);
        std::vector<zidizaz_planar_frame> copy = frames.frames;
        const std::vector<std::uint8_t> before = frames.bytes;
        EXPECT_EQ(r.call(context, copy), r.status) << r.name;
        EXPECT_NE(std::string(zidizaz_last_error()).find(r.messagePart), std::string::npos)
            << r.name << ": " << zidizaz_last_error();
        EXPECT_TRUE(frames.bytes == before) << r.name << ": written";
        zidizaz_context_destroy(context);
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
        std::ptrdiff_t padding;
        bool interleaved;
    };
    const Case cases[] = {
        {"420 8-bit packed", ZIDIZAZ_CHROMA_420, 8, 0, false},
        {"420 8-bit padded rows", ZIDIZAZ_CHROMA_420, 8, 13, false},
        {"NV12", ZIDIZAZ_CHROMA_420, 8, 0, true},
        {"422 10-bit padded", ZIDIZAZ_CHROMA_422, 10, 6, false},
        {"411 8-bit packed", ZIDIZAZ_CHROMA_411, 8, 0, false},
        {"411 8-bit padded rows", ZIDIZAZ_CHROMA_411, 8, 5, false},
        {"411 10-bit interleaved", ZIDIZAZ_CHROMA_411, 10, 0, true},
        {"444 12-bit", ZIDIZAZ_CHROMA_444, 12, 0, false},
        {"mono 16-bit", ZIDIZAZ_CHROMA_MONO, 16, 4, false},
        {"P010-like interleaved 10-bit", ZIDIZAZ_CHROMA_420, 10, 0, true},
    };
    const std::int32_t width = 37, height = 29;
    const zidizaz_settings settings = settingsWith(80, 120, 0, 0);
    for (const Case& c : cases) {
        // The picture, in YcPixel and as caller planes: source, destination, expected.
        const std::vector<zidizaz_yc_pixel> picture = pictureLike(width, height, width, 3);
        PlanarFrames frames(3, width, height, c.chroma, c.bitDepth, c.padding);
        if (c.interleaved) frames.interleaveChroma();
        zidizaz_planar_frame& source = frames[0];
        zidizaz_planar_frame& destination = frames[1];
        zidizaz_planar_frame& expected = frames[2];
        ASSERT_EQ(zidizaz_yc_to_planar(picture.data(), width, &source), ZIDIZAZ_OK) << c.name << zidizaz_last_error();

        // What the filter must give: the conversion on its own, the engine, the way back.
        std::vector<zidizaz_yc_pixel> decoded(static_cast<std::size_t>(width) * height);
        ASSERT_EQ(zidizaz_planar_to_yc(&source, decoded.data(), width), ZIDIZAZ_OK);
        const std::vector<zidizaz_yc_pixel> filtered = engineOutput(decoded, width, height, width, settings);
        // The destination's bytes as they are now, beside the expected frame's.
        const std::size_t frameBytes = frames.bytes.size() / 3;
        std::copy_n(frames.bytes.begin() + frameBytes, frameBytes, frames.bytes.begin() + 2 * frameBytes);
        ASSERT_EQ(zidizaz_yc_to_planar(filtered.data(), width, &expected), ZIDIZAZ_OK);
        const std::vector<std::uint8_t> untouched(frames.bytes.begin() + frameBytes,
                                                  frames.bytes.begin() + 2 * frameBytes);
        const std::vector<std::uint8_t> wanted(frames.bytes.begin() + 2 * frameBytes, frames.bytes.end());

        for (std::int32_t threads : {1, 4}) {
            zidizaz_context* context = makeContext(width, height, threads);
            std::copy(untouched.begin(), untouched.end(), frames.bytes.begin() + frameBytes);
            ASSERT_EQ(zidizaz_filter_planar(context, &source, &destination, &settings), ZIDIZAZ_OK)
                << c.name << ": " << zidizaz_last_error();
            EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), frames.bytes.begin() + frameBytes))
                << c.name << ", " << threads << " threads";
            zidizaz_context_destroy(context);
        }
        EXPECT_NE(wanted, untouched) << c.name << ": nothing was written";
    }
}

// A code above the bit depth's largest is read as that largest code (the
// conversion's table has no entry beyond it).
TEST(CInterface, CodesAboveTheBitDepthReadAsTheLargestCode) {
    for (const std::int32_t bitDepth : {10, 12}) {
        PlanarFrames frames(1, 4, 2, ZIDIZAZ_CHROMA_420, bitDepth);
        zidizaz_planar_frame& frame = frames[0];
        const auto largest = static_cast<std::uint16_t>((1 << bitDepth) - 1);
        auto put = [](void* plane, int index, std::uint16_t code) {
            std::memcpy(bytesOf(plane) + 2 * index, &code, sizeof code);
        };
        put(frame.data[0], 0, largest);
        put(frame.data[0], 1, static_cast<std::uint16_t>(largest + 1));
        put(frame.data[0], 2, 0xFFFF);
        put(frame.data[1], 0, largest);
        put(frame.data[1], 1, 0x8000);
        std::vector<zidizaz_yc_pixel> pixels(8);
        ASSERT_EQ(zidizaz_planar_to_yc(&frame, pixels.data(), 4), ZIDIZAZ_OK) << zidizaz_last_error();
        EXPECT_EQ(pixels[1].y, pixels[0].y) << bitDepth << " bits";
        EXPECT_EQ(pixels[2].y, pixels[0].y) << bitDepth << " bits";
        EXPECT_EQ(pixels[2].cb, pixels[0].cb) << bitDepth << " bits";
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
        zidizaz_range range;
        std::ptrdiff_t padding;
        bool interleaved;
    };
    const Case cases[] = {
        {"420 8-bit packed", ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_LIMITED, 0, false},
        {"NV12 full range", ZIDIZAZ_CHROMA_420, 8, ZIDIZAZ_RANGE_FULL, 0, true},
        {"422 9-bit padded", ZIDIZAZ_CHROMA_422, 9, ZIDIZAZ_RANGE_LIMITED, 6, false},
        {"411 8-bit packed", ZIDIZAZ_CHROMA_411, 8, ZIDIZAZ_RANGE_LIMITED, 0, false},
        {"411 8-bit interleaved full range", ZIDIZAZ_CHROMA_411, 8, ZIDIZAZ_RANGE_FULL, 0, true},
        {"420 10-bit interleaved", ZIDIZAZ_CHROMA_420, 10, ZIDIZAZ_RANGE_LIMITED, 0, true},
        {"444 12-bit full range", ZIDIZAZ_CHROMA_444, 12, ZIDIZAZ_RANGE_FULL, 2, false},
        {"420 13-bit", ZIDIZAZ_CHROMA_420, 13, ZIDIZAZ_RANGE_LIMITED, 0, false},
        {"mono 16-bit", ZIDIZAZ_CHROMA_MONO, 16, ZIDIZAZ_RANGE_LIMITED, 4, false},
    };
    const std::int32_t width = 37, height = 29;
    std::mt19937 random(17);
    for (const Case& c : cases) {
        PlanarFrames frames(2, width, height, c.chroma, c.bitDepth, c.padding);
        for (zidizaz_planar_frame& f : frames.frames) f.range = c.range;
        if (c.interleaved) frames.interleaveChroma();
        zidizaz_planar_frame& source = frames[0];
        zidizaz_planar_frame& destination = frames[1];
        const std::size_t frameBytes = frames.bytes.size() / 2;
        // A few words beyond the depth (a damaged stream).
        if (c.bitDepth > 8 && c.bitDepth < 16) {
            for (int i = 0; i < 20; ++i) frames.bytes[(random() % (frameBytes / 2)) * 2 + 1] |= 0x80;
        }
        const std::vector<std::uint8_t> untouched(frames.bytes.begin() + frameBytes, frames.bytes.end());
        std::vector<zidizaz_yc_pixel> decoded(static_cast<std::size_t>(width) * height);
        ASSERT_EQ(zidizaz_planar_to_yc(&source, decoded.data(), width), ZIDIZAZ_OK) << c.name;
        ASSERT_EQ(zidizaz_yc_to_planar(decoded.data(), width, &destination), ZIDIZAZ_OK) << c.name;
        const std::vector<std::uint8_t> expected(frames.bytes.begin() + frameBytes, frames.bytes.end());
        for (const zidizaz_settings settings : {settingsWith(50, 0, 0, 0), settingsWith(200, -1, 3, 2)}) {
            for (std::int32_t threads : {1, 4}) {
                zidizaz_context* context = makeContext(width, height, threads);
                std::copy(untouched.begin(), untouched.end(), frames.bytes.begin() + frameBytes);
                ASSERT_EQ(zidizaz_filter_planar(context, &source, &destination, &settings), ZIDIZAZ_OK)
                    << c.name << ": " << zidizaz_last_error();
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frames.bytes.begin() + frameBytes))
                    << c.name << ", threshold " << settings.threshold << ", " << threads << " threads";
                zidizaz_context_destroy(context);
            }
        }
    }
}

}  // namespace
