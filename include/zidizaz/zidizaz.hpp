// SPDX-License-Identifier: BSD-2-Clause
// zidizaz: the C++ interface, a thin header-only layer over the C interface
// (zidizaz.h) that owns the context and turns failures into exceptions.
//
//   zidizaz::Filter filter(zidizaz::FilterOptions{}.size(1920, 1080));
//   zidizaz::FilterSettings settings;   // the defaults
//   settings.threshold = 60;
//   filter.filter(source, destination, settings);   // zidizaz_planar_frame
//
// The names here never clash with anything else of the library's.
#ifndef ZIDIZAZ_ZIDIZAZ_HPP
#define ZIDIZAZ_ZIDIZAZ_HPP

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

enum class Isa : int {
    Best = ZIDIZAZ_ISA_BEST,
    Reference = ZIDIZAZ_ISA_REFERENCE,
    Sse2 = ZIDIZAZ_ISA_SSE2,
    Avx2 = ZIDIZAZ_ISA_AVX2,
};

inline const char* isaName(Isa isa) {
    const char* name = zidizaz_isa_name(static_cast<zidizaz_isa>(isa));
    return name != nullptr ? name : "unknown";
}

inline Isa isaFromName(const char* name) {
    zidizaz_isa isa = ZIDIZAZ_ISA_BEST;
    throwOnError(zidizaz_isa_from_name(name, &isa));
    return static_cast<Isa>(isa);
}

inline Isa bestIsa() { return static_cast<Isa>(zidizaz_best_isa()); }

// The controls, starting from the library's defaults.
struct FilterSettings {
    std::int32_t strength;
    std::int32_t threshold;
    std::int32_t mode;
    bool highBand;

    FilterSettings() {
        zidizaz_settings defaults;
        zidizaz_default_settings(&defaults);
        strength = defaults.strength;
        threshold = defaults.threshold;
        mode = defaults.mode;
        highBand = defaults.show_high_band == 1;
    }

    zidizaz_settings toC() const { return zidizaz_settings{strength, threshold, mode, highBand ? 1 : 0}; }
    bool isIdentity() const {
        const zidizaz_settings settings = toC();
        return zidizaz_settings_are_identity(&settings) != 0;
    }
};

// How a Filter is made: the largest frame, the threads and the level.
struct FilterOptions {
    std::int32_t maxWidth;
    std::int32_t maxHeight;
    std::int32_t threads;
    Isa isa;

    FilterOptions() {
        zidizaz_context_options defaults;
        zidizaz_default_context_options(&defaults);
        maxWidth = defaults.max_width;
        maxHeight = defaults.max_height;
        threads = defaults.threads;
        isa = static_cast<Isa>(defaults.isa);
    }

    FilterOptions& size(std::int32_t width, std::int32_t height) {
        maxWidth = width;
        maxHeight = height;
        return *this;
    }
    FilterOptions& threadCount(std::int32_t count) {
        threads = count;
        return *this;
    }
    FilterOptions& level(Isa value) {
        isa = value;
        return *this;
    }
};

// Owns a zidizaz_context: the work memory and the threads of one filter.
class Filter {
public:
    explicit Filter(const FilterOptions& options = FilterOptions()) {
        zidizaz_context_options c;
        zidizaz_default_context_options(&c);
        c.max_width = options.maxWidth;
        c.max_height = options.maxHeight;
        c.threads = options.threads;
        c.isa = static_cast<zidizaz_isa>(options.isa);
        throwOnError(zidizaz_context_create(&c, &context_));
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
                const FilterSettings& settings) {
        const zidizaz_settings c = settings.toC();
        throwOnError(zidizaz_filter_planar(context_, &source, &destination, &c));
    }

    void filter(const zidizaz_yc_pixel* source, zidizaz_yc_pixel* destination, std::int32_t width,
                std::int32_t height, std::int32_t stride, const FilterSettings& settings) {
        const zidizaz_settings c = settings.toC();
        throwOnError(zidizaz_filter_yc(context_, source, destination, width, height, stride, &c));
    }

    Isa isa() const { return static_cast<Isa>(zidizaz_context_isa(context_)); }
    std::int32_t threads() const { return zidizaz_context_threads(context_); }

    zidizaz_context* get() const noexcept { return context_; }

private:
    zidizaz_context* context_ = nullptr;
};

}  // namespace zidizaz

#endif  // ZIDIZAZ_ZIDIZAZ_HPP
