// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// zidizaz.Filter: one library context, reused for every frame. The
// interpreter lock is released while the library works, so that the
// caller's other threads run beside it; calls on one Filter from several
// threads take their turns, as a context is used by one call at a time.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "frame_planes.h"
#include "zidizaz/zidizaz.h"

namespace zidizaz::python {

namespace py = pybind11;

struct ContextOptions {
    std::int32_t maxWidth = ZIDIZAZ_DEFAULT_MAX_WIDTH;
    std::int32_t maxHeight = ZIDIZAZ_DEFAULT_MAX_HEIGHT;
    std::int32_t threads = 0;
    zidizaz_isa isa = ZIDIZAZ_ISA_BEST;
};

class Filter {
public:
    // ValueError for options the library refuses, RuntimeError where the
    // system would not start the threads.
    explicit Filter(const ContextOptions& options);
    ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Filters the planes into their destination. A frame larger than the
    // context holds grows it first, as a new frame size in a stream does.
    void filter(const FramePlanes& planes, const zidizaz_settings& settings);
    // Grows the context to hold width x height frames.
    void reserve(std::int32_t width, std::int32_t height);
    // Gives back the context's memory and threads; later calls raise ValueError.
    void close();

    bool closed() const;
    // The level the kernels run at and the threads, the calling one included.
    std::string isa() const { return isa_; }
    std::int32_t threads() const { return threads_; }

private:
    // The context, locked for this thread, with the interpreter lock released.
    zidizaz_context* lockedContext(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    zidizaz_context* context_ = nullptr;
    std::string isa_;
    std::int32_t threads_ = 0;
};

}  // namespace zidizaz::python
