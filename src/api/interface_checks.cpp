// SPDX-License-Identifier: BSD-2-Clause
#include "api/interface_checks.h"

#include "api/caller_structs.h"

namespace zidizaz {
namespace {

// The interface's chroma layouts are the engine's, value for value: a
// checked value is cast.
static_assert(static_cast<int>(ChromaLayout::k420) == ZIDIZAZ_CHROMA_420 &&
              static_cast<int>(ChromaLayout::k422) == ZIDIZAZ_CHROMA_422 &&
              static_cast<int>(ChromaLayout::k444) == ZIDIZAZ_CHROMA_444 &&
              static_cast<int>(ChromaLayout::kMono) == ZIDIZAZ_CHROMA_MONO &&
              static_cast<int>(ChromaLayout::k411) == ZIDIZAZ_CHROMA_411);

// The counterpart of the empty CheckResult that the checks return on success; a caller tells the
// two apart by testing the result as a condition.
CheckResult fail(zidizaz_status status, std::string message) { return CheckResult{status, std::move(message)}; }

// `plane` must be 0 to 2, as the index is not checked; the loops here stay within that by stopping
// at the format's planeCount().
const char* planeName(int plane) {
    static const char* const names[] = {"data[0] (Y)", "data[1] (Cb)", "data[2] (Cr)"};
    return names[plane];
}

// Bytes from a plane's first sample to just past its last one; false when
// that does not fit the address space.
bool planeExtent(const PlaneView& plane, std::int32_t width, std::int32_t height, int sampleBytes,
                 std::uint64_t& extent) {
    // The last row counts only up to its last sample, so padding after it is not claimed. With 4
    // samples of 2 bytes at step 2, 3 rows and a stride of 16, a row takes 3 * 2 + 2 = 8 bytes,
    // the rows before the last 2 * 16 = 32, and the extent is 40.
    std::int64_t rowBytes = 0;
    std::int64_t rows = 0;
    std::int64_t total = 0;
    if (__builtin_mul_overflow(std::int64_t{width} - 1, std::int64_t{plane.step}, &rowBytes) ||
        __builtin_add_overflow(rowBytes, sampleBytes, &rowBytes) ||
        __builtin_mul_overflow(std::int64_t{height} - 1, std::int64_t{plane.stride}, &rows) ||
        __builtin_add_overflow(rows, rowBytes, &total)) {
        return false;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(plane.data);
    const auto bytes = static_cast<std::uint64_t>(total);
    // Compares with the room left above `start` instead of adding, since start + bytes could wrap
    // round and look small. Planes that pass can have their end address computed in overlap()
    // without wrapping.
    if (bytes > UINTPTR_MAX - start) return false;
    extent = bytes;
    return true;
}

// Treats both as half-open ranges, so neighbours that only touch are apart: 40 bytes at 100 end at
// 140, and a range starting at 140 does not overlap them. Gaps inside a range, such as row
// padding, count as part of it.
bool overlap(const void* a, std::uint64_t aBytes, const void* b, std::uint64_t bBytes) {
    const auto aStart = reinterpret_cast<std::uintptr_t>(a);
    const auto bStart = reinterpret_cast<std::uintptr_t>(b);
    return aStart < bStart + bBytes && bStart < aStart + aBytes;
}

// The stride counts pixels, and the last row ends at its width: 4x3 at a stride of 8 gives 2 * 8 +
// 4 = 20 pixels, then times the pixel size. Height must be at least 1 and the stride not negative,
// because the unsigned casts would turn a negative value into a huge one.
std::uint64_t ycFrameBytes(std::int32_t width, std::int32_t height, std::int32_t stride) {
    return (static_cast<std::uint64_t>(height - 1) * static_cast<std::uint64_t>(stride) + static_cast<std::uint64_t>(width)) *
           sizeof(zidizaz_yc_pixel);
}

// The result of planeExtent() is dropped, so the frame must have passed checkPlanarFrame(), which
// makes the same call with the same values. For a plane that does not fit the address space this
// would return 0.
std::uint64_t planeBytes(const PlanarFrame& frame, int plane) {
    const PlanarFormat& format = frame.format;
    std::uint64_t bytes = 0;
    planeExtent(frame.planes[plane], format.planeWidth(plane), format.planeHeight(plane), format.bytesPerSample(), bytes);
    return bytes;
}

// Two planes of one frame whose byte ranges overlap but whose samples do not:
// the same size, stride and step, and seen from the plane that starts first,
// every sample of the other starts at least a sample after one of its samples
// and ends before the next, and every row of the other ends before its next
// row starts. (The sizes, strides and steps have been checked: rows fit their
// strides and nothing overflows.)
bool interleaved(const PlanarFrame& frame, int a, int b) {
    const PlanarFormat& format = frame.format;
    const PlaneView& first = frame.planes[a].data <= frame.planes[b].data ? frame.planes[a] : frame.planes[b];
    // Picks the other plane by comparing addresses of the views, not of the data. When both planes
    // start at the same byte, `first` is plane a, the offset below is 0 and the final test answers
    // false.
    const PlaneView& second = &first == &frame.planes[a] ? frame.planes[b] : frame.planes[a];
    const std::int32_t width = format.planeWidth(a);
    const std::int32_t height = format.planeHeight(a);
    if (width != format.planeWidth(b) || height != format.planeHeight(b) || first.stride != second.stride ||
        first.step != second.step) {
        return false;
    }
    const auto sampleBytes = static_cast<std::uint64_t>(format.bytesPerSample());
    const auto stride = static_cast<std::uint64_t>(first.stride);
    const auto step = static_cast<std::uint64_t>(first.step);
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width - 1) * step + sampleBytes;
    const std::uint64_t offset = reinterpret_cast<std::uintptr_t>(second.data) - reinterpret_cast<std::uintptr_t>(first.data);
    // Whole rows are taken out of the offset, so a second plane that starts some rows later is
    // judged by its place within a row: at a stride of 16, an offset of 33 becomes 1. A single row
    // has no next row to run into, so its offset is kept whole.
    const std::uint64_t intoRow = height == 1 ? offset : offset % stride;
    // A row of the second plane that went past the stride would reach into the next row of the
    // first. With a stride of 8 and rows of 7 bytes, starting 3 bytes in ends at 10 and is
    // refused.
    if (height > 1 && intoRow + rowBytes > stride) return false;
    const std::uint64_t intoStep = intoRow % step;
    // Both conditions together need a step of at least two samples, so tightly packed planes never
    // pass. For 8-bit samples at step 2 with the planes one byte apart, intoStep is 1: 1 >= 1 and
    // 1 + 1 <= 2, so they interleave.
    return intoStep >= sampleBytes && intoStep + sampleBytes <= step;
}

}  // namespace

// Takes 64-bit sides so that the message can quote values beyond 32 bits. A side of exactly
// kMaxFrameSide passes, and an empty size is reported as such even when the other side is too
// large.
CheckResult checkFrameSize(const char* what, std::int64_t width, std::int64_t height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                    std::string(what) + ": size " + size + " is empty; width and height must be at least 1");
    }
    if (width > kMaxFrameSide || height > kMaxFrameSide) {
        return fail(ZIDIZAZ_ERROR_FRAME_TOO_LARGE, std::string(what) + ": size " + size + " is beyond " +
                                                       std::to_string(kMaxFrameSide) + " pixels a side");
    }
    return {};
}

// Establishes what readCallerStruct() and callerArrayElement() require of struct_size. `caller`
// must not be NULL, and only its first four bytes are read, so a struct of any shorter release can
// be tested. There is no upper limit, because a larger size just means a newer header. With
// `field` given, the message names both, as in "what: field.struct_size".
CheckResult checkStructSize(const char* what, const char* field, const void* caller, std::size_t firstSize,
                            const char* defaultFunction) {
    const std::uint32_t size = callerStructSize(caller);
    if (size >= firstSize) return {};
    const std::string name = field != nullptr ? std::string(what) + ": " + field : std::string(what);
    return fail(ZIDIZAZ_ERROR_VERSION, name + ".struct_size " + std::to_string(size) + " is below the " +
                                           std::to_string(firstSize) + " bytes of the interface's first release; " +
                                           "start the struct from " + defaultFunction);
}

// The order of the tests matters: sizes are known to be positive before height - 1 is formed, and
// the stride is known to be at least the width before the span is worked out from it.
CheckResult checkYcFrame(const char* what, const zidizaz_yc_pixel* pixels, std::int32_t width, std::int32_t height,
                         std::int32_t stride) {
    if (pixels == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, std::string(what) + " is NULL");
    if (reinterpret_cast<std::uintptr_t>(pixels) % alignof(zidizaz_yc_pixel) != 0) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                    std::string(what) + " is not aligned to its 16-bit fields (an odd address)");
    }
    if (width <= 0 || height <= 0) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, std::string(what) + ": size " + std::to_string(width) + "x" +
                                                        std::to_string(height) +
                                                        " is empty; width and height must be at least 1");
    }
    if (stride < width) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, std::string(what) + ": stride " + std::to_string(stride) +
                                                        " is shorter than the width " + std::to_string(width) +
                                                        " (the stride counts pixels, not bytes)");
    }
    // The engine indexes pixels with 32-bit arithmetic.
    if (static_cast<std::int64_t>(height - 1) * stride + width > INT32_MAX) {
        // With width and stride both 65536, 32768 rows span 32767 * 65536 + 65536 = 2147483648
        // pixels and end up here; at width 65535 the span is 2147483647, which still passes.
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                    std::string(what) + ": " + std::to_string(height) + " rows at a stride of " +
                        std::to_string(stride) + " pixels span more than 2^31 pixels");
    }
    return {};
}

// `format` is written only after every test has passed, so on failure it keeps whatever it held.
CheckResult checkPlanarFormat(const char* what, const zidizaz_planar_frame* frame, PlanarFormat& format) {
    const std::string name(what);
    if (frame == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, name + " is NULL");
    if (frame->width <= 0 || frame->height <= 0) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, name + ": size " + std::to_string(frame->width) + "x" +
                                                        std::to_string(frame->height) +
                                                        " is empty; width and height must be at least 1");
    }
    const std::int64_t chroma = storedValue(frame->chroma);
    // Accepts the whole run of integers between the two constants, so a layout whose value lies
    // outside it is refused until these bounds move. The cast further down relies on this test and
    // on the assertions at the top.
    if (chroma < ZIDIZAZ_CHROMA_420 || chroma > ZIDIZAZ_CHROMA_411) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                    name + ": chroma " + std::to_string(chroma) +
                        " is no layout; use ZIDIZAZ_CHROMA_420, _422, _411, _444 or _MONO");
    }
    if (frame->bit_depth < kMinBitDepth || frame->bit_depth > kMaxBitDepth) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, name + ": bit_depth " + std::to_string(frame->bit_depth) +
                                                        " is outside 8 to 16");
    }
    const std::int64_t range = storedValue(frame->range);
    if (range != ZIDIZAZ_RANGE_LIMITED && range != ZIDIZAZ_RANGE_FULL) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, name + ": range " + std::to_string(range) +
                                                        " is no range; use ZIDIZAZ_RANGE_LIMITED or _FULL");
    }
    // Starting from a fresh value clears anything a reused `format` still held. Chroma can be cast
    // because its values are asserted equal to the interface's; range has no such assertion and is
    // mapped by name.
    format = PlanarFormat{};
    format.width = frame->width;
    format.height = frame->height;
    format.chroma = static_cast<ChromaLayout>(chroma);
    format.bitDepth = frame->bit_depth;
    format.range = range == ZIDIZAZ_RANGE_FULL ? ColourRange::kFull : ColourRange::kLimited;
    return CheckResult{};
}

// `view` is reset first and filled plane by plane, so after a failure it may be partly filled and
// must not be used. Planes past the format's planeCount() are neither checked nor copied, and
// their views keep the defaults.
CheckResult checkPlanarFrame(const char* what, const zidizaz_planar_frame* frame, PlanarFrame& view) {
    view = PlanarFrame{};
    if (CheckResult format = checkPlanarFormat(what, frame, view.format); !format) return format;
    const std::string name(what);
    const PlanarFormat& format = view.format;
    const int sampleBytes = format.bytesPerSample();
    for (int plane = 0; plane < format.planeCount(); ++plane) {
        const std::string field = name + ": " + planeName(plane);
        if (frame->data[plane] == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, field + " is NULL");
        // A step of 0 is resolved to the sample size here, so the view carries the real distance
        // and later code needs no special case. Negative steps are caught by the next test.
        const std::ptrdiff_t step = frame->sample_step[plane] == 0 ? sampleBytes : frame->sample_step[plane];
        if (step < sampleBytes) {
            return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                        name + ": sample_step[" + std::to_string(plane) + "] " + std::to_string(step) +
                            " is shorter than a sample (" + std::to_string(sampleBytes) + " bytes; 0 means that)");
        }
        PlaneView& planeView = view.planes[plane];
        planeView = PlaneView{static_cast<std::uint8_t*>(frame->data[plane]), frame->stride[plane], step};
        const std::int32_t width = format.planeWidth(plane);
        std::int64_t rowBytes = 0;
        // The row length has to be known not to overflow before the stride is compared with it.
        // Four 16-bit samples with a step of 0 give 3 * 2 + 2 = 8 bytes.
        if (__builtin_mul_overflow(std::int64_t{width} - 1, std::int64_t{step}, &rowBytes) ||
            __builtin_add_overflow(rowBytes, sampleBytes, &rowBytes)) {
            return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, field + ": sample_step " + std::to_string(step) +
                                                            " makes a row longer than the address space");
        }
        // Applies to single-row planes too. As a row has at least one byte, this also rules out
        // zero and negative strides, which interleaved() needs when it takes a remainder by the
        // stride and casts it to unsigned.
        if (frame->stride[plane] < rowBytes) {
            return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                        name + ": stride[" + std::to_string(plane) + "] " + std::to_string(frame->stride[plane]) +
                            " is shorter than a row of the plane (" + std::to_string(rowBytes) + " bytes: " +
                            std::to_string(width) + " samples of " + std::to_string(sampleBytes) + " bytes, " +
                            std::to_string(step) + " apart)");
        }
        // Only the success of the call matters here; the extent itself is dropped and planeBytes()
        // works it out again when planes are compared.
        std::uint64_t extent = 0;
        if (!planeExtent(planeView, width, format.planeHeight(plane), sampleBytes, extent)) {
            return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, field + ": the plane runs past the end of the address space");
        }
    }
    return {};
}

// Reports the first difference only. Strides and sample steps may differ, since they describe
// memory and not the picture. checkPlanesApart() uses the source's plane count for both frames, so
// it depends on the equality established here.
CheckResult checkSameFormat(const PlanarFrame& source, const PlanarFrame& destination) {
    const PlanarFormat& a = source.format;
    const PlanarFormat& b = destination.format;
    auto differs = [](const char* field, std::int64_t sourceValue, std::int64_t destinationValue) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                    std::string("destination: ") + field + " " + std::to_string(destinationValue) +
                        " differs from the source's " + std::to_string(sourceValue) +
                        "; the filter keeps the size and format");
    };
    if (a.width != b.width) return differs("width", a.width, b.width);
    if (a.height != b.height) return differs("height", a.height, b.height);
    if (a.chroma != b.chroma) return differs("chroma", static_cast<int>(a.chroma), static_cast<int>(b.chroma));
    if (a.bitDepth != b.bitDepth) return differs("bit_depth", a.bitDepth, b.bitDepth);
    if (a.range != b.range) return differs("range", static_cast<int>(a.range), static_cast<int>(b.range));
    return {};
}

// Each destination plane is held against every source plane, not just its own counterpart, since
// writing Y over the source's Cr would spoil input just the same. There is no exception for
// interleaving: a destination lying in the gaps between source samples is refused as well. Both
// frames must have passed checkPlanarFrame().
CheckResult checkPlanesApart(const PlanarFrame& source, const PlanarFrame& destination) {
    const int planes = source.format.planeCount();
    for (int d = 0; d < planes; ++d) {
        for (int s = 0; s < planes; ++s) {
            if (overlap(destination.planes[d].data, planeBytes(destination, d), source.planes[s].data,
                        planeBytes(source, s))) {
                return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                            std::string("destination ") + planeName(d) + " overlaps source " + planeName(s) +
                                "; the filter does not work in place");
            }
        }
    }
    return {};
}

// Visits each pair once: (1,0), (2,0), (2,1), and none for a single plane. Overlapping ranges are
// allowed when the samples interleave, so three 8-bit planes of one size at step 3 and offsets 0,
// 1 and 2 pass.
CheckResult checkDestinationPlanesApart(const PlanarFrame& destination) {
    const int planes = destination.format.planeCount();
    for (int later = 1; later < planes; ++later) {
        for (int earlier = 0; earlier < later; ++earlier) {
            if (overlap(destination.planes[later].data, planeBytes(destination, later), destination.planes[earlier].data,
                        planeBytes(destination, earlier)) &&
                !interleaved(destination, earlier, later)) {
                return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                            std::string("destination ") + planeName(later) + " overlaps destination " +
                                planeName(earlier) + "; planes that are written must not share a byte");
            }
        }
    }
    return {};
}

// The pixel frame has no size of its own here: it is taken to be as large as the planar format
// says, with `stride` in pixels. The test is symmetric, so it does not matter which side is
// written.
CheckResult checkPixelsApartFromPlanes(const zidizaz_yc_pixel* pixels, std::int32_t stride, const PlanarFrame& planes) {
    const PlanarFormat& format = planes.format;
    const std::uint64_t pixelBytes = ycFrameBytes(format.width, format.height, stride);
    for (int plane = 0; plane < format.planeCount(); ++plane) {
        if (overlap(pixels, pixelBytes, planes.planes[plane].data, planeBytes(planes, plane))) {
            return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, std::string("the YcPixel frame overlaps ") + planeName(plane) +
                                                            "; the conversion does not work in place");
        }
    }
    return {};
}

// Both frames share one size and stride. For 4x3 at a stride of 8 the range is 20 pixels, so a
// destination 20 pixels after the source passes, while one 4 pixels after it is refused although
// its rows would begin in the padding.
CheckResult checkYcFramesApart(const zidizaz_yc_pixel* source, const zidizaz_yc_pixel* destination,
                               std::int32_t width, std::int32_t height, std::int32_t stride) {
    const std::uint64_t bytes = ycFrameBytes(width, height, stride);
    if (overlap(source, bytes, destination, bytes)) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                    "destination overlaps source; the filter does not work in place");
    }
    return {};
}

}  // namespace zidizaz
