// SPDX-License-Identifier: BSD-2-Clause
// The library's C interface (include/zidizaz/zidizaz.h): every argument is
// checked (engine/interface_checks) before a FilterContext sees it, every
// fault becomes a status and a message kept per thread, and no exception
// crosses into the caller's code.

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "common/cpu_features.h"
#include "engine/filter_context.h"
#include "engine/interface_checks.h"
#include "engine/planar_conversion.h"
#include "zidizaz/zidizaz.h"

// The opaque type behind the C header's pointer. It holds the FilterContext by value, so deleting
// the handle also destroys the engine's memory and joins its worker threads.
struct zidizaz_context {
    zidizaz::FilterContext filter;
};

namespace zidizaz {
namespace {

// The filter and conversion functions reinterpret_cast pixel pointers between the two types
// instead of copying, so size, alignment and member offsets have to agree. A change to either
// struct that breaks this stops the build here.
static_assert(sizeof(zidizaz_yc_pixel) == sizeof(YcPixel) && alignof(zidizaz_yc_pixel) == alignof(YcPixel));
static_assert(offsetof(zidizaz_yc_pixel, cb) == offsetof(YcPixel, cb) &&
              offsetof(zidizaz_yc_pixel, cr) == offsetof(YcPixel, cr));

// The engine's own defaults and the header's vocabulary are one set of numbers.
static_assert(Settings{}.strength == ZIDIZAZ_STRENGTH_DEFAULT && Settings{}.threshold == ZIDIZAZ_THRESHOLD_DEFAULT &&
              Settings{}.mode == ZIDIZAZ_MODE_DEFAULT && Settings{}.showHighBand == ZIDIZAZ_SHOW_HIGH_BAND_DEFAULT);
// zidizaz_default_context_options fills in the engine's constants, while C callers may use the
// header's macros; both must give the same size.
static_assert(kWorkWidth == ZIDIZAZ_DEFAULT_MAX_WIDTH && kWorkHeight == ZIDIZAZ_DEFAULT_MAX_HEIGHT);

// Only fail() and guarded() write these two. A successful call leaves them as they were, so they
// describe the thread's latest failure and mean something only after a call that returned an
// error.
thread_local std::string lastError;
thread_local std::int32_t lastThreadsStarted = 0;

// Returns the status it was given, so that a check can record its message and leave in one
// statement. The thread count is reset here, so a count from an earlier thread failure does not
// linger beside an unrelated message.
zidizaz_status fail(zidizaz_status status, std::string message) {
    lastError = std::move(message);
    lastThreadsStarted = 0;
    return status;
}

// Takes the result as an rvalue because its message is moved into lastError; callers write
// std::move and do not use the result afterwards.
zidizaz_status fail(CheckResult&& result) { return fail(result.status, std::move(result.message)); }

// Runs `body`, turning what it throws into a status.
template <typename Body>
zidizaz_status guarded(const char* what, Body&& body) {
    // The order of the handlers matters: bad_alloc and ThreadStartError both derive from
    // std::exception, so the general handler has to come last or it would hide their own statuses.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return fail(ZIDIZAZ_ERROR_OUT_OF_MEMORY, std::string(what) + ": out of memory");
    } catch (const ThreadStartError& error) {
        // "cannot start N threads: <the system's reason>"
        fail(ZIDIZAZ_ERROR_THREADS, std::string(what) + ": " + error.what());
        // Set after fail(), which has just reset the count to 0; the other way round the number
        // would be lost.
        lastThreadsStarted = error.startedThreads();
        return ZIDIZAZ_ERROR_THREADS;
    } catch (const std::exception& error) {
        // There is no separate status for this case, so the words "internal error" in the message
        // tell it apart from a rejected argument.
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, std::string(what) + ": internal error: " + error.what());
    }
}

// The C enum and the engine's levels are numbered differently.
bool toInstructionSet(std::int64_t isa, InstructionSet& level) {
    // Takes a plain integer, so a number that matches no enumerator reaches the default case. It
    // then returns false and leaves `level` unset, which the caller must not read.
    switch (isa) {
        case ZIDIZAZ_ISA_BEST: level = InstructionSet::Best; return true;
        case ZIDIZAZ_ISA_REFERENCE: level = InstructionSet::Reference; return true;
        case ZIDIZAZ_ISA_SSE2: level = InstructionSet::Sse2; return true;
        case ZIDIZAZ_ISA_AVX2: level = InstructionSet::Avx2; return true;
        default: return false;
    }
}

zidizaz_isa toIsa(InstructionSet level) {
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a level is added. Best leaves the switch and shares the final return.
    switch (level) {
        case InstructionSet::Reference: return ZIDIZAZ_ISA_REFERENCE;
        case InstructionSet::Sse2: return ZIDIZAZ_ISA_SSE2;
        case InstructionSet::Avx2: return ZIDIZAZ_ISA_AVX2;
        case InstructionSet::Best: break;
    }
    return ZIDIZAZ_ISA_BEST;
}

// Copies member by member, so unlike the pixel types, the two settings structs need not have the
// same layout.
Settings toSettings(const zidizaz_settings& settings) {
    Settings result;
    result.strength = settings.strength;
    result.threshold = settings.threshold;
    result.mode = settings.mode;
    result.showHighBand = settings.show_high_band;
    return result;
}

// The message carries no function name; the filter functions put their own in front. For a
// 1920x1080 frame and a context made for 720x576 it names both sizes and suggests
// zidizaz_context_reserve(context, 1920, 1080).
CheckResult checkFits(const zidizaz_context& context, std::int32_t width, std::int32_t height) {
    if (context.filter.fits(width, height)) return {};
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return CheckResult{ZIDIZAZ_ERROR_FRAME_TOO_LARGE,
                       "a " + size + " frame does not fit this context, made for frames up to " +
                           std::to_string(context.filter.maxWidth()) + "x" + std::to_string(context.filter.maxHeight()) +
                           "; zidizaz_context_reserve(context, " + std::to_string(width) + ", " +
                           std::to_string(height) + ") makes room"};
}

// Indexed by the ZIDIZAZ_ISA_ values, from BEST to AVX2, so the order here must follow the C enum.
// A new level needs a name here and a new upper bound in the two functions that use the table.
const char* const kIsaNames[] = {"best", "reference", "sse2", "avx2"};

}  // namespace
}  // namespace zidizaz

using namespace zidizaz;

extern "C" {

unsigned zidizaz_api_version(void) { return ZIDIZAZ_API_VERSION; }

const char* zidizaz_version_string(void) { return ZIDIZAZ_VERSION; }

// The pointer refers to the calling thread's own string. The next failure on that thread rewrites
// the string, so a caller that wants to keep the text copies it first.
const char* zidizaz_last_error(void) { return lastError.c_str(); }

int32_t zidizaz_last_threads_started(void) { return lastThreadsStarted; }

const char* zidizaz_status_name(zidizaz_status status) {
    // Switches on the stored integer, so a number outside the enum still gets an answer. The names
    // are string literals and are not to be freed.
    switch (storedValue(status)) {
        case ZIDIZAZ_OK: return "ok";
        case ZIDIZAZ_ERROR_NULL_POINTER: return "null pointer";
        case ZIDIZAZ_ERROR_INVALID_ARGUMENT: return "invalid argument";
        case ZIDIZAZ_ERROR_FRAME_TOO_LARGE: return "frame too large";
        case ZIDIZAZ_ERROR_OUT_OF_MEMORY: return "out of memory";
        case ZIDIZAZ_ERROR_THREADS: return "threads";
        case ZIDIZAZ_ERROR_VERSION: return "version";
        default: return "unknown status";
    }
}

zidizaz_isa zidizaz_best_isa(void) { return toIsa(bestInstructionSet()); }

const char* zidizaz_isa_name(zidizaz_isa isa) {
    const std::int64_t value = storedValue(isa);
    // The range check guards the table index; a value outside it gives NULL and leaves the last
    // error alone.
    return value >= ZIDIZAZ_ISA_BEST && value <= ZIDIZAZ_ISA_AVX2 ? kIsaNames[value] : nullptr;
}

zidizaz_status zidizaz_isa_from_name(const char* name, zidizaz_isa* isa) {
    if (name == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_isa_from_name: name is NULL");
    if (isa == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_isa_from_name: isa is NULL");
    // The comparison is exact and case-sensitive: "avx2" matches the last entry, "AVX2" matches
    // none and is quoted in the error. On failure *isa keeps its old value.
    for (int value = ZIDIZAZ_ISA_BEST; value <= ZIDIZAZ_ISA_AVX2; ++value) {
        if (std::strcmp(name, kIsaNames[value]) == 0) {
            *isa = static_cast<zidizaz_isa>(value);
            return ZIDIZAZ_OK;
        }
    }
    return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                std::string("\"") + name + "\" is no instruction-set level; use reference, sse2, avx2 or best");
}

void zidizaz_default_settings(zidizaz_settings* settings) {
    if (settings == nullptr) return;
    const Settings defaults;
    *settings = zidizaz_settings{defaults.strength, defaults.threshold, defaults.mode, defaults.showHighBand};
}

// Returns a plain yes or no, so NULL counts as "no" and no error is recorded.
int zidizaz_settings_are_identity(const zidizaz_settings* settings) {
    if (settings == nullptr) return 0;
    return isIdentity(toSettings(*settings));
}

// Also fills in struct_size, without which zidizaz_context_create refuses the options. The 0 for
// threads means all cores.
void zidizaz_default_context_options(zidizaz_context_options* options) {
    if (options == nullptr) return;
    *options = zidizaz_context_options{sizeof(zidizaz_context_options), kWorkWidth, kWorkHeight, 0, ZIDIZAZ_ISA_BEST};
}

zidizaz_status zidizaz_context_create(const zidizaz_context_options* options, zidizaz_context** context) {
    if (context == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_context_create: context is NULL");
    *context = nullptr;
    if (options == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_context_create: options is NULL");
    // struct_size is tested before any other option is read, since the fields can be relied on
    // only when caller and library agree on the struct. Larger means a newer header; smaller, such
    // as 0 from a zeroed struct, means the defaults were never filled in. Only an exact match goes
    // on.
    if (options->struct_size > sizeof(zidizaz_context_options)) {
        return fail(ZIDIZAZ_ERROR_VERSION, "zidizaz_context_create: options of " + std::to_string(options->struct_size) +
                                               " bytes come from a newer header than this library (" +
                                               zidizaz_version_string() + ", " +
                                               std::to_string(sizeof(zidizaz_context_options)) + " bytes)");
    }
    if (options->struct_size < sizeof(zidizaz_context_options)) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                    "zidizaz_context_create: options.struct_size is " + std::to_string(options->struct_size) +
                        "; start from zidizaz_default_context_options");
    }
    if (CheckResult size = checkFrameSize("zidizaz_context_create: max_width x max_height", options->max_width,
                                          options->max_height);
        !size) {
        return fail(std::move(size));
    }
    if (options->threads < 0 || options->threads > kMaxThreads) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, "zidizaz_context_create: threads " +
                                                        std::to_string(options->threads) + " is outside 0 (all cores) to " +
                                                        std::to_string(kMaxThreads));
    }
    // Written only when toInstructionSet returns true, so it is read only past this check.
    InstructionSet level;
    if (!toInstructionSet(storedValue(options->isa), level)) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, "zidizaz_context_create: isa " +
                                                        std::to_string(storedValue(options->isa)) +
                                                        " is no level; use a ZIDIZAZ_ISA_ value");
    }
    // hardwareThreads() returns at least 1, even where the system cannot tell its core count.
    const int threads = options->threads == 0 ? ThreadPool::hardwareThreads() : options->threads;
    // *context was set to NULL on entry and is assigned only once construction has finished, so it
    // stays NULL after any failure. The FilterContext is built directly inside the new object,
    // without a move.
    return guarded("zidizaz_context_create", [&] {
        *context = new zidizaz_context{FilterContext(options->max_width, options->max_height, threads, level)};
        return ZIDIZAZ_OK;
    });
}

// Deleting NULL does nothing, so the handle left by a failed create may be passed here. No other
// call may still be using the context.
void zidizaz_context_destroy(zidizaz_context* context) { delete context; }

// Only ever enlarges the context. When memory runs out, the context keeps its former size and can
// still be used.
zidizaz_status zidizaz_context_reserve(zidizaz_context* context, int32_t width, int32_t height) {
    if (context == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_context_reserve: context is NULL");
    if (CheckResult size = checkFrameSize("zidizaz_context_reserve", width, height); !size) return fail(std::move(size));
    return guarded("zidizaz_context_reserve", [&] {
        context->filter.reserve(width, height);
        return ZIDIZAZ_OK;
    });
}

// The getters have no status to return: NULL gives ZIDIZAZ_ISA_BEST here and 0 threads below, and
// the last error is not touched.
zidizaz_isa zidizaz_context_isa(const zidizaz_context* context) {
    return context == nullptr ? ZIDIZAZ_ISA_BEST : toIsa(context->filter.level());
}

int32_t zidizaz_context_threads(const zidizaz_context* context) {
    return context == nullptr ? 0 : context->filter.threads();
}

// The checks run from cheap to dependent: pointers, then each buffer alone, then the two together,
// then the context's capacity. The stride counts pixels, not bytes, and applies to both buffers.
zidizaz_status zidizaz_filter_yc(zidizaz_context* context, const zidizaz_yc_pixel* source,
                                 zidizaz_yc_pixel* destination, int32_t width, int32_t height, int32_t stride,
                                 const zidizaz_settings* settings) {
    if (context == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_filter_yc: context is NULL");
    if (settings == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_filter_yc: settings is NULL");
    if (CheckResult check = checkYcFrame("zidizaz_filter_yc: source", source, width, height, stride); !check) {
        return fail(std::move(check));
    }
    if (CheckResult check = checkYcFrame("zidizaz_filter_yc: destination", destination, width, height, stride);
        !check) {
        return fail(std::move(check));
    }
    // This check and checkFits do not know which function called them, so the name is added before
    // the message is stored.
    if (CheckResult check = checkYcFramesApart(source, destination, width, height, stride); !check) {
        check.message = "zidizaz_filter_yc: " + check.message;
        return fail(std::move(check));
    }
    if (CheckResult check = checkFits(*context, width, height); !check) {
        check.message = "zidizaz_filter_yc: " + check.message;
        return fail(std::move(check));
    }
    return guarded("zidizaz_filter_yc", [&] {
        context->filter.filterYc(reinterpret_cast<const YcPixel*>(source), reinterpret_cast<YcPixel*>(destination),
                                 FrameShape{width, height, stride}, toSettings(*settings));
        return ZIDIZAZ_OK;
    });
}

zidizaz_status zidizaz_filter_planar(zidizaz_context* context, const zidizaz_planar_frame* source,
                                     const zidizaz_planar_frame* destination, const zidizaz_settings* settings) {
    if (context == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_filter_planar: context is NULL");
    if (settings == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_filter_planar: settings is NULL");
    // checkPlanarFrame fills in these views; they are used only after it has accepted the frame.
    PlanarFrame sourceView;
    PlanarFrame destinationView;
    if (CheckResult check = checkPlanarFrame("zidizaz_filter_planar: source", source, sourceView); !check) {
        return fail(std::move(check));
    }
    if (CheckResult check = checkPlanarFrame("zidizaz_filter_planar: destination", destination, destinationView);
        !check) {
        return fail(std::move(check));
    }
    // All three checks run before the loop starts, and the first failure in this order is the one
    // reported. Each result is taken by copy because the list's elements are const, while the
    // message is edited and moved.
    for (CheckResult check : {checkSameFormat(sourceView, destinationView),
                              checkPlanesApart(sourceView, destinationView),
                              checkFits(*context, sourceView.format.width, sourceView.format.height)}) {
        if (!check) {
            check.message = "zidizaz_filter_planar: " + check.message;
            return fail(std::move(check));
        }
    }
    return guarded("zidizaz_filter_planar", [&] {
        context->filter.filterPlanar(sourceView, destinationView, toSettings(*settings));
        return ZIDIZAZ_OK;
    });
}

zidizaz_status zidizaz_planar_to_yc(const zidizaz_planar_frame* source, zidizaz_yc_pixel* destination,
                                    int32_t stride) {
    // The planar frame carries the size, so it is checked first and its width and height then
    // serve to check the pixel buffer.
    PlanarFrame view;
    if (CheckResult check = checkPlanarFrame("zidizaz_planar_to_yc: source", source, view); !check) {
        return fail(std::move(check));
    }
    if (CheckResult check =
            checkYcFrame("zidizaz_planar_to_yc: destination", destination, view.format.width, view.format.height, stride);
        !check) {
        return fail(std::move(check));
    }
    // Converts the whole range of row groups in one call; there is no context here, and so no pool
    // to share the work. In 4:2:0 a group is two rows, so 576 rows make 288 groups.
    decodeRowGroups(view, reinterpret_cast<YcPixel*>(destination), stride, 0, rowGroupCount(view.format));
    return ZIDIZAZ_OK;
}

zidizaz_status zidizaz_yc_to_planar(const zidizaz_yc_pixel* source, int32_t stride,
                                    const zidizaz_planar_frame* destination) {
    PlanarFrame view;
    if (CheckResult check = checkPlanarFrame("zidizaz_yc_to_planar: destination", destination, view); !check) {
        return fail(std::move(check));
    }
    if (CheckResult check =
            checkYcFrame("zidizaz_yc_to_planar: source", source, view.format.width, view.format.height, stride);
        !check) {
        return fail(std::move(check));
    }
    // The reverse of zidizaz_planar_to_yc: the destination's format decides the size and the
    // number of groups.
    encodeRowGroups(reinterpret_cast<const YcPixel*>(source), stride, view, 0, rowGroupCount(view.format));
    return ZIDIZAZ_OK;
}

}  // extern "C"
