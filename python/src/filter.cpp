// SPDX-License-Identifier: BSD-2-Clause
#include "filter.h"

#include "library_error.h"

namespace zidizaz::python {
namespace {

// Runs library calls on one context with the interpreter lock released, and raises their failures
// as Python exceptions once it is held again. The constructor creates the context; filter() and
// reserve() take mutex_, check that the context is still there, and carry the outcome out of the
// unlocked scope in a CallResult and a flag. A null context_ is the one sign of a closed Filter,
// so it is read and changed under mutex_.
void raiseClosed() { throw py::value_error("the Filter is closed"); }

}  // namespace

Filter::Filter(const ContextOptions& options) {
    zidizaz_context_options contextOptions;
    zidizaz_default_context_options(&contextOptions);
    contextOptions.max_width = options.maxWidth;
    contextOptions.max_height = options.maxHeight;
    contextOptions.threads = options.threads;
    contextOptions.isa = options.isa;
    CallResult created;
    {
        // Taking the memory and starting the threads may take a moment.
        py::gil_scoped_release release;
        created = callResult(zidizaz_context_create(&contextOptions, &context_));
    }
    raiseOnFailure(created);
    // Kept as copies, so that isa() and threads() still answer after close() without touching the
    // context.
    isa_ = zidizaz_isa_name(zidizaz_context_isa(context_));
    threads_ = zidizaz_context_threads(context_);
}

Filter::~Filter() { zidizaz_context_destroy(context_); }

zidizaz_context* Filter::lockedContext(std::unique_lock<std::mutex>& lock) {
    // Taken without the interpreter lock, so that a thread waiting here does
    // not hold up the one filtering.
    lock = std::unique_lock<std::mutex>(mutex_);
    return context_;
}

void Filter::filter(const FramePlanes& planes, const zidizaz_settings& settings) {
    CallResult result;
    bool open = true;
    {
        py::gil_scoped_release release;
        // Declared after the release, so it is destroyed first: the mutex is given up before the
        // interpreter lock is taken back. The other order could deadlock with closed(), which
        // waits for the mutex while holding the interpreter lock.
        std::unique_lock<std::mutex> lock;
        zidizaz_context* context = lockedContext(lock);
        if (context == nullptr) {
            open = false;
        } else {
            // An empty frame is left for zidizaz_filter_planar to name.
            if (planes.width() > 0 && planes.height() > 0) {
                result = callResult(zidizaz_context_reserve(context, planes.width(), planes.height()));
            }
            if (result.status == ZIDIZAZ_OK) {
                result = callResult(zidizaz_filter_planar(context, &planes.source(), &planes.destination(), &settings));
            }
        }
    }
    if (!open) raiseClosed();
    raiseOnFailure(result);
}

void Filter::reserve(std::int32_t width, std::int32_t height) {
    CallResult result;
    bool open = true;
    {
        py::gil_scoped_release release;
        std::unique_lock<std::mutex> lock;
        zidizaz_context* context = lockedContext(lock);
        if (context == nullptr) {
            open = false;
        } else {
            result = callResult(zidizaz_context_reserve(context, width, height));
        }
    }
    if (!open) raiseClosed();
    raiseOnFailure(result);
}

void Filter::close() {
    py::gil_scoped_release release;
    std::unique_lock<std::mutex> lock;
    zidizaz_context_destroy(lockedContext(lock));
    // Set under the same lock as the destruction, so a call waiting its turn finds null and
    // raises, and the destructor does not destroy the context again.
    context_ = nullptr;
}

bool Filter::closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return context_ == nullptr;
}

}  // namespace zidizaz::python
