// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The checks the public interface makes before anything reaches the engine:
// every pointer, size, stride, layout and bit depth a caller hands in, each
// fault answered with a status and a sentence that says which argument is
// wrong and what would be right. Nothing here reads a sample.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/yc_pixel.h"
#include "planar/planar_format.h"
#include "zidizaz/zidizaz.h"

namespace zidizaz {

// The largest frame side the library takes: every pixel index of a work
// frame then fits the engine's 32-bit arithmetic.
inline constexpr std::int32_t kMaxFrameSide = ZIDIZAZ_MAX_FRAME_SIDE;
inline constexpr int kMaxThreads = ZIDIZAZ_MAX_THREADS;

// An enum field as the caller stored it: a C caller may put any int there,
// and reading that through the C++ enum type would be undefined. Read as the
// int it is to a C caller (-1 stays -1, whatever the enum's underlying type).
template <typename Enum>
std::int64_t storedValue(const Enum& field) {
    static_assert(sizeof(Enum) == sizeof(std::int32_t));
    std::int32_t value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// A status and, when it is not ZIDIZAZ_OK, what was wrong.
struct CheckResult {
    zidizaz_status status = ZIDIZAZ_OK;
    std::string message;

    explicit operator bool() const { return status == ZIDIZAZ_OK; }
};

CheckResult checkFrameSize(const char* what, std::int64_t width, std::int64_t height);

// A caller's struct (api/caller_structs.h) whose struct_size is below
// `firstSize`, the size the struct had in the interface's first release:
// ZIDIZAZ_ERROR_VERSION, naming the default function that sets the size.
// `what` names the call and `field` (or nullptr) the argument.
CheckResult checkStructSize(const char* what, const char* field, const void* caller, std::size_t firstSize,
                            const char* defaultFunction);

// A YcPixel frame of width x height pixels at `stride` pixels a row.
CheckResult checkYcFrame(const char* what, const zidizaz_yc_pixel* pixels, std::int32_t width, std::int32_t height,
                         std::int32_t stride);

// A planar frame's size, layout, depth and range (its planes not read).
CheckResult checkPlanarFormat(const char* what, const zidizaz_planar_frame* frame, PlanarFormat& format);
// A planar frame, turned into the engine's view of it.
CheckResult checkPlanarFrame(const char* what, const zidizaz_planar_frame* frame, PlanarFrame& view);

// The destination of a filter call: the source's format, no shared bytes.
CheckResult checkSameFormat(const PlanarFrame& source, const PlanarFrame& destination);
CheckResult checkPlanesApart(const PlanarFrame& source, const PlanarFrame& destination);
// Planes written at once must not share a byte either (the band threads
// would race on it, and the result would depend on their order). Planes that
// interleave, each sample of one lying between samples of the other (NV12's
// Cb and Cr), share none and are apart.
CheckResult checkDestinationPlanesApart(const PlanarFrame& destination);
// A conversion's YcPixel frame and its planes.
CheckResult checkPixelsApartFromPlanes(const zidizaz_yc_pixel* pixels, std::int32_t stride, const PlanarFrame& planes);
CheckResult checkYcFramesApart(const zidizaz_yc_pixel* source, const zidizaz_yc_pixel* destination,
                               std::int32_t width, std::int32_t height, std::int32_t stride);

}  // namespace zidizaz
