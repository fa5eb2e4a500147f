// SPDX-License-Identifier: BSD-2-Clause
// zidizaz: the C++ interface, a thin header-only layer over the C interface
// (zidizaz.h). Its structs are the C structs themselves, with the same field
// names, started from the library's defaults; a Filter owns a context; a
// failure throws zidizaz::Error.
//
//   zidizaz::FilterOptions options;      // zidizaz_context_options, the defaults
//   options.max_width = 1920;
//   options.max_height = 1080;
//   zidizaz::Filter filter(options);
//   zidizaz::FilterSettings settings;    // zidizaz_settings, the defaults
//   settings.threshold = 60;
//   zidizaz::Planes source, destination; // zidizaz_planar_frame, the defaults
//   source.width = ...; source.data[0] = ...; (likewise destination)
//   filter.filter(source, destination, settings);
//
// The names here never clash with anything else of the library's.
#ifndef ZIDIZAZ_ZIDIZAZ_HPP
#define ZIDIZAZ_ZIDIZAZ_HPP

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "zidizaz/zidizaz.h"

namespace zidizaz {

// A failed call: the status and zidizaz_last_error()'s message.
class Error : public std::runtime_error {
public:
    Error(zidizaz_status status, const std::string& message) : std::runtime_error(message), status_(status) {}
    zidizaz_status status() const noexcept { return status_; }

private:
    zidizaz_status status_;
};

inline void throwOnError(zidizaz_status status) {
    if (status != ZIDIZAZ_OK) throw Error(status, zidizaz_last_error());
}

inline const char* isaName(zidizaz_isa isa) {
    const char* name = zidizaz_isa_name(isa);
    return name != nullptr ? name : "unknown";
}

inline zidizaz_isa isaFromName(const char* name) {
    zidizaz_isa isa = ZIDIZAZ_ISA_BEST;
    throwOnError(zidizaz_isa_from_name(name, &isa));
    return isa;
}

inline zidizaz_isa bestIsa() { return zidizaz_best_isa(); }

// The controls: zidizaz_settings, from the library's defaults.
struct FilterSettings : zidizaz_settings {
    FilterSettings() : zidizaz_settings() { zidizaz_default_settings(this); }
    bool isIdentity() const { return zidizaz_settings_are_identity(this) != 0; }
};

// The library's default settings, for the front ends that start from them.
inline zidizaz_settings defaultSettings() { return FilterSettings(); }

// A control as the library describes it (zidizaz_control_at).
inline const zidizaz_control& control(zidizaz_control_index index) { return *zidizaz_control_at(index); }

// How a Filter is made: zidizaz_context_options, from the library's defaults
// (frames up to 1920 x 1088, all cores, the best level).
struct FilterOptions : zidizaz_context_options {
    FilterOptions() : zidizaz_context_options() { zidizaz_default_context_options(this); }
};

// A frame's planes as the caller has them: zidizaz_planar_frame, from the
// library's defaults (8-bit limited-range 4:2:0, no size and no planes yet).
struct Planes : zidizaz_planar_frame {
    Planes() : zidizaz_planar_frame() { zidizaz_default_planar_frame(this); }
};

static_assert(sizeof(FilterSettings) == sizeof(zidizaz_settings) && sizeof(FilterOptions) == sizeof(zidizaz_context_options) &&
                  sizeof(Planes) == sizeof(zidizaz_planar_frame),
              "the C++ structs are the C structs, so that arrays of them can be handed to C");

// A frame's format with no planes yet, for the packed frames below.
inline Planes planarFormat(std::int32_t width, std::int32_t height, zidizaz_chroma chroma, std::int32_t bitDepth,
                           zidizaz_range range = ZIDIZAZ_RANGE_LIMITED) {
    Planes format;
    format.width = width;
    format.height = height;
    format.chroma = chroma;
    format.bit_depth = bitDepth;
    format.range = range;
    return format;
}

// Packed frames (zidizaz_packed_frame_size, zidizaz_point_packed_frame):
// the bytes of one frame of `format`'s size, layout and depth with its
// planes back to back, and `frame` pointed at such a frame in `buffer`.
// Both throw Error for a format the library refuses.
inline std::size_t packedFrameSize(const zidizaz_planar_frame& format) {
    const std::size_t bytes = zidizaz_packed_frame_size(&format);
    if (bytes == 0) throw Error(ZIDIZAZ_ERROR_INVALID_ARGUMENT, zidizaz_last_error());
    return bytes;
}
inline void pointPackedFrame(zidizaz_planar_frame& frame, void* buffer, std::size_t bufferSize) {
    throwOnError(zidizaz_point_packed_frame(&frame, buffer, bufferSize));
}

// The conversions zidizaz_filter_planar makes, on their own: the planes into
// a width x height YcPixel frame of `stride` pixels a row, and back.
inline void planarToYc(const zidizaz_planar_frame& source, zidizaz_yc_pixel* destination, std::int32_t stride) {
    throwOnError(zidizaz_planar_to_yc(&source, destination, stride));
}

inline void ycToPlanar(const zidizaz_yc_pixel* source, std::int32_t stride, const zidizaz_planar_frame& destination) {
    throwOnError(zidizaz_yc_to_planar(source, stride, &destination));
}

// Owns a zidizaz_context: the work memory and the threads of one filter.
class Filter {
public:
    explicit Filter(const zidizaz_context_options& options = FilterOptions()) {
        throwOnError(zidizaz_context_create(&options, &context_));
    }
    ~Filter() { zidizaz_context_destroy(context_); }

    Filter(Filter&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}
    Filter& operator=(Filter&& other) noexcept {
        if (this != &other) {
            zidizaz_context_destroy(context_);
            context_ = std::exchange(other.context_, nullptr);
        }
        return *this;
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    void reserve(std::int32_t width, std::int32_t height) { throwOnError(zidizaz_context_reserve(context_, width, height)); }

    void filter(const zidizaz_planar_frame& source, const zidizaz_planar_frame& destination,
                const zidizaz_settings& settings) {
        throwOnError(zidizaz_filter_planar(context_, &source, &destination, &settings));
    }

    // Several frames at once (zidizaz_filter_planar_frames).
    void filter(const zidizaz_planar_frame* sources, const zidizaz_planar_frame* destinations, std::int32_t count,
                const zidizaz_settings& settings) {
        throwOnError(zidizaz_filter_planar_frames(context_, count, sources, destinations, &settings));
    }

    void filter(const zidizaz_yc_pixel* source, zidizaz_yc_pixel* destination, std::int32_t width,
                std::int32_t height, std::int32_t stride, const zidizaz_settings& settings) {
        throwOnError(zidizaz_filter_yc(context_, source, destination, width, height, stride, &settings));
    }

    zidizaz_isa isa() const { return zidizaz_context_isa(context_); }
    std::int32_t threads() const { return zidizaz_context_threads(context_); }

    zidizaz_context* get() const noexcept { return context_; }

private:
    zidizaz_context* context_ = nullptr;
};

}  // namespace zidizaz

#endif  // ZIDIZAZ_ZIDIZAZ_HPP
