// SPDX-License-Identifier: BSD-2-Clause
// The library's C interface (include/zidizaz/zidizaz.h): every argument is
// checked (api/interface_checks) before a FilterContext sees it, every
// fault becomes a status and a message kept per thread, and no exception
// crosses into the caller's code.

#include <atomic>
#include <cstddef>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "common/cpu_features.h"
#include "api/caller_structs.h"
#include "api/filter_context.h"
#include "api/interface_checks.h"
#include "planar/planar_conversion.h"
#include "zidizaz/zidizaz.h"

// Puts the filter engine behind plain C functions. A filter call claims its context, reads the
// caller's settings and frames into local copies, checks sizes and overlaps on those, and only
// then runs the engine inside guarded(). Failing calls that return a status go through fail(),
// which keeps the text and a thread count in two thread-local variables that zidizaz_last_error
// and zidizaz_last_threads_started read back; a success leaves both as they were. The conversions
// between planar and YC pixels take no context, so they hold no claim and check the side limit
// themselves.
struct zidizaz_context {
    zidizaz::FilterContext filter;
    // Set while a call uses the context. Two calls at once would each hand
    // the thread pool a frame and wait for ever for the other's workers.
    std::atomic<bool> inUse{false};
};

namespace zidizaz {
namespace {

// The pixel calls hand the caller's buffers to the engine through reinterpret_cast, without
// copying a pixel, so the build must stop if the two structs ever differ in size, alignment or the
// places of cb and cr.
static_assert(sizeof(zidizaz_yc_pixel) == sizeof(YcPixel) && alignof(zidizaz_yc_pixel) == alignof(YcPixel));
static_assert(offsetof(zidizaz_yc_pixel, cb) == offsetof(YcPixel, cb) &&
              offsetof(zidizaz_yc_pixel, cr) == offsetof(YcPixel, cr));

// The engine's own defaults and the header's vocabulary are one set of numbers.
static_assert(Settings{}.strength == ZIDIZAZ_STRENGTH_DEFAULT && Settings{}.threshold == ZIDIZAZ_THRESHOLD_DEFAULT &&
              Settings{}.mode == ZIDIZAZ_MODE_DEFAULT && Settings{}.showHighBand == ZIDIZAZ_SHOW_HIGH_BAND_DEFAULT);
// defaultContextOptions() fills in the engine's constants while callers see the header's, so the
// two pairs have to stay equal.
static_assert(kWorkWidth == ZIDIZAZ_DEFAULT_MAX_WIDTH && kWorkHeight == ZIDIZAZ_DEFAULT_MAX_HEIGHT);

// The sizes of the callers' structs in the interface's first release: the
// end of each struct's last 1.0 field (they have no padding). A caller's
// struct_size may be anything from there up.
constexpr std::size_t kFirstSettingsSize = offsetof(zidizaz_settings, show_high_band) + sizeof(std::int32_t);
// The last field is an array, so all three entries count: 24 bytes from its offset where ptrdiff_t
// has 8 bytes, 12 where it has 4.
constexpr std::size_t kFirstPlanarFrameSize = offsetof(zidizaz_planar_frame, sample_step) + 3 * sizeof(std::ptrdiff_t);
constexpr std::size_t kFirstContextOptionsSize = offsetof(zidizaz_context_options, isa) + sizeof(zidizaz_isa);

// Written only by fail(). zidizaz_last_error() returns a pointer into this string, so a later
// failure on the same thread changes what that pointer shows, while failures on other threads do
// not touch it.
thread_local std::string lastError;
// Nonzero only after a failed thread start: guarded() sets it there, and every other failure puts
// it back to 0.
thread_local std::int32_t lastThreadsStarted = 0;

// Returns the status it was given, so that a caller can store the message and leave in one
// statement. Clearing the thread count here keeps the number of an older thread failure from being
// read as part of this one.
zidizaz_status fail(zidizaz_status status, std::string message) {
    lastError = std::move(message);
    lastThreadsStarted = 0;
    return status;
}

// For checks that have failed: a CheckResult tests as true when the check passed, and a
// default-made one counts as passed, which is why the checks here end in "return {}".
zidizaz_status fail(CheckResult&& result) { return fail(result.status, std::move(result.message)); }

// Runs `body`, turning what it throws into a status.
template <typename Body>
zidizaz_status guarded(const char* what, Body&& body) {
    // Handlers are tried from top to bottom. std::bad_alloc derives from std::exception, so below
    // that handler it would be reported as an internal error instead of as lack of memory. The
    // last handler keeps exceptions of other types from leaving a C function.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return fail(ZIDIZAZ_ERROR_OUT_OF_MEMORY, std::string(what) + ": out of memory");
    } catch (const ThreadStartError& error) {
        // "cannot start N threads: <the system's reason>"
        fail(ZIDIZAZ_ERROR_THREADS, std::string(what) + ": " + error.what());
        // Must follow fail(), which sets the count to 0; the other way round the number would be
        // lost.
        lastThreadsStarted = error.startedThreads();
        return ZIDIZAZ_ERROR_THREADS;
    } catch (const std::exception& error) {
        return fail(ZIDIZAZ_ERROR_INTERNAL, std::string(what) + ": internal error: " + error.what());
    } catch (...) {
        return fail(ZIDIZAZ_ERROR_INTERNAL, std::string(what) + ": internal error");
    }
}

// One call at a time on a context: a second one, made meanwhile from another
// thread, is refused at once.
class ContextClaim {
public:
    // exchange() returns the flag's old value. If it was false, this claim now holds the context;
    // if it was true, the flag stays true for the call that set it and held_ becomes false. The
    // acquire pairs with the release in the destructor, so a new holder sees all that the previous
    // call wrote to the context.
    explicit ContextClaim(zidizaz_context& context)
        : context_(context), held_(!context.inUse.exchange(true, std::memory_order_acquire)) {}
    ~ContextClaim() {
        // A refused claim must leave the flag alone: clearing it would let a third call in while
        // the first is still working.
        if (held_) context_.inUse.store(false, std::memory_order_release);
    }
    // A copy would clear the flag a second time, perhaps after another call had claimed the
    // context.
    ContextClaim(const ContextClaim&) = delete;
    ContextClaim& operator=(const ContextClaim&) = delete;

    // The constructor cannot return a status, so each call asks here right after claiming and
    // leaves if refused. `what` is the name of the refused call, not of the one that holds the
    // context.
    CheckResult check(const char* what) const {
        if (held_) return {};
        return CheckResult{ZIDIZAZ_ERROR_BUSY, std::string(what) + ": the context is in use by another call"};
    }

private:
    zidizaz_context& context_;
    bool held_;
};

// The values come from a default-made engine Settings, so a default changes in one place. The
// result is both what zidizaz_default_settings_of_size hands out and the base that readSettings
// lays the caller's values over.
zidizaz_settings defaultSettings() {
    const Settings engine;
    zidizaz_settings settings{};
    settings.struct_size = sizeof settings;
    settings.strength = engine.strength;
    settings.threshold = engine.threshold;
    settings.mode = engine.mode;
    settings.show_high_band = engine.showHighBand;
    return settings;
}

// The braces zero the fields not set here, among them width, height, the plane pointers and their
// distances; the caller has to fill these in.
zidizaz_planar_frame defaultPlanarFrame() {
    zidizaz_planar_frame frame{};
    frame.struct_size = sizeof frame;
    frame.chroma = ZIDIZAZ_CHROMA_420;
    frame.bit_depth = kMinBitDepth;
    frame.range = ZIDIZAZ_RANGE_LIMITED;
    return frame;
}

// 0 threads stands for all cores and is turned into a number only in zidizaz_context_create, so
// the defaults do not depend on the machine.
zidizaz_context_options defaultContextOptions() {
    zidizaz_context_options options{};
    options.struct_size = sizeof options;
    options.max_width = kWorkWidth;
    options.max_height = kWorkHeight;
    options.threads = 0;
    options.isa = ZIDIZAZ_ISA_BEST;
    return options;
}

// The caller's settings over the library's defaults; `what` names the call.
CheckResult readSettings(const char* what, const zidizaz_settings* caller, Settings& settings) {
    // The order matters: the pointer is tested before struct_size is read through it, and
    // struct_size is checked before any other field is used. `settings` is written only after all
    // of that, so a failed call leaves it as it was.
    if (caller == nullptr) return CheckResult{ZIDIZAZ_ERROR_NULL_POINTER, std::string(what) + ": settings is NULL"};
    if (CheckResult size = checkStructSize(what, "settings", caller, kFirstSettingsSize,
                                           "zidizaz_default_settings");
        !size) {
        return size;
    }
    // Starting from the defaults gives a value to any field that a caller's shorter, older struct
    // does not have.
    zidizaz_settings known = defaultSettings();
    readCallerStruct(caller, known);
    settings.strength = known.strength;
    settings.threshold = known.threshold;
    settings.mode = known.mode;
    settings.showHighBand = known.show_high_band;
    return {};
}

// A caller's planar frame over the library's defaults, its fields not yet
// checked; `what` names it.
CheckResult readCallerPlanarFrame(const char* what, const zidizaz_planar_frame* caller, zidizaz_planar_frame& known) {
    if (caller == nullptr) return CheckResult{ZIDIZAZ_ERROR_NULL_POINTER, std::string(what) + " is NULL"};
    // `what` already names the frame, as in "zidizaz_filter_planar: source", so no second name is
    // passed, where readSettings passes "settings".
    if (CheckResult size = checkStructSize(what, nullptr, caller, kFirstPlanarFrameSize, "zidizaz_default_planar_frame"); !size) {
        return size;
    }
    known = defaultPlanarFrame();
    readCallerStruct(caller, known);
    return {};
}

// A caller's planar frame, checked, as the engine's view of it.
CheckResult readPlanarFrame(const char* what, const zidizaz_planar_frame* caller, PlanarFrame& view) {
    zidizaz_planar_frame known;
    if (CheckResult read = readCallerPlanarFrame(what, caller, known); !read) return read;
    // The check reads the local copy, not the caller's struct, which may be shorter than this
    // build's zidizaz_planar_frame.
    return checkPlanarFrame(what, &known, view);
}

// Frame `index` of a caller's array of planar frames (`array`, named `name`
// in messages): the array steps by its first frame's struct_size, the
// caller's sizeof, and every frame must have that size. Frame 0 is read
// before any other, so that its size has been checked when it is stepped by.
CheckResult readPlanarFrameOf(const char* what, const char* name, const zidizaz_planar_frame* array,
                              std::int32_t index, PlanarFrame& view) {
    // Gives messages a place to point at, such as "zidizaz_filter_planar_frames: sources[2]".
    const std::string frameName = std::string(what) + ": " + name + "[" + std::to_string(index) + "]";
    const void* element = array;
    if (index > 0) {
        // Plain array[index] would step by this build's sizeof, which need not be the caller's. If
        // frame 0 says 120 bytes, frame 2 starts 240 bytes in. Index 0 needs no step and skips
        // this block.
        if (!callerArrayElement(array, index, element)) {
            return CheckResult{ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                               frameName + ": frames of struct_size " + std::to_string(callerStructSize(array)) +
                                   " run past the end of the address space"};
        }
        const std::uint32_t size = callerStructSize(element);
        // A size too small for any release is let through to readPlanarFrame, whose message about
        // the size itself tells the caller more than a comparison with frame 0 would.
        if (size >= kFirstPlanarFrameSize && size != callerStructSize(array)) {
            return CheckResult{ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                               frameName + ".struct_size " + std::to_string(size) + " differs from " + name +
                                   "[0]'s " + std::to_string(callerStructSize(array)) +
                                   "; the frames of an array are all one struct, each started from "
                                   "zidizaz_default_planar_frame"};
        }
    }
    // A size below the first release's is refused here.
    return readPlanarFrame(frameName.c_str(), static_cast<const zidizaz_planar_frame*>(element), view);
}

// The C enum and the engine's levels are numbered differently.
bool toInstructionSet(std::int64_t isa, InstructionSet& level) {
    // Takes the stored number rather than the enum, because a C caller can put any integer in the
    // field. On false, `level` has not been set and must not be used.
    switch (isa) {
        case ZIDIZAZ_ISA_BEST: level = InstructionSet::Best; return true;
        case ZIDIZAZ_ISA_REFERENCE: level = InstructionSet::Reference; return true;
        case ZIDIZAZ_ISA_SSE2: level = InstructionSet::Sse2; return true;
        case ZIDIZAZ_ISA_AVX2: level = InstructionSet::Avx2; return true;
        case ZIDIZAZ_ISA_AVX512: level = InstructionSet::Avx512; return true;
        default: return false;
    }
}

zidizaz_isa toIsa(InstructionSet level) {
    switch (level) {
        case InstructionSet::Reference: return ZIDIZAZ_ISA_REFERENCE;
        case InstructionSet::Sse2: return ZIDIZAZ_ISA_SSE2;
        case InstructionSet::Avx2: return ZIDIZAZ_ISA_AVX2;
        case InstructionSet::Avx512: return ZIDIZAZ_ISA_AVX512;
        // The switch has no default label, so a compiler that checks switches over enums can point
        // out a level added to the engine but not here.
        case InstructionSet::Best: break;
    }
    return ZIDIZAZ_ISA_BEST;
}

CheckResult checkFits(const zidizaz_context& context, std::int32_t width, std::int32_t height) {
    // The message leaves out the call's name, which each caller puts in front. For a 3840x2160
    // frame in a context made for 1920x1080 it reads "a 3840x2160 frame does not fit this context,
    // made for frames up to 1920x1080; zidizaz_context_reserve(context, 3840, 2160) makes room".
    if (context.filter.fits(width, height)) return {};
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return CheckResult{ZIDIZAZ_ERROR_FRAME_TOO_LARGE,
                       "a " + size + " frame does not fit this context, made for frames up to " +
                           std::to_string(context.filter.maxWidth()) + "x" + std::to_string(context.filter.maxHeight()) +
                           "; zidizaz_context_reserve(context, " + std::to_string(width) + ", " +
                           std::to_string(height) + ") makes room"};
}

// The conversions on their own take the sides a context takes, and no more:
// their row and pixel arithmetic is the engine's, in 32 bits, made for
// frames of at most ZIDIZAZ_MAX_FRAME_SIDE a side.
CheckResult checkConvertedSize(const char* what, const PlanarFrame& view) {
    return checkFrameSize(what, view.format.width, view.format.height);
}

// The format of a caller's planar frame, checked and within the side limit,
// and the bytes of its packed frame (SIZE_MAX beyond what size_t counts).
CheckResult readPackedFormat(const char* what, const zidizaz_planar_frame* caller, PlanarFormat& format,
                             std::size_t& bytes) {
    zidizaz_planar_frame known;
    if (CheckResult read = readCallerPlanarFrame(what, caller, known); !read) return read;
    if (CheckResult check = checkPlanarFormat(what, &known, format); !check) return check;
    // The side limit has to hold before the sum below: it is what keeps the products within 64
    // bits.
    if (CheckResult check = checkFrameSize(what, format.width, format.height); !check) return check;
    // At most 32768 x 32768 x 3 planes x 2 bytes: that counts in 64 bits, not
    // always in a 32-bit size_t, in which format.frameBytes() would wrap.
    const std::uint64_t wide = static_cast<std::uint64_t>(format.width) * static_cast<std::uint64_t>(format.height) *
                                   static_cast<std::uint64_t>(format.bytesPerSample()) +
                               2 * static_cast<std::uint64_t>(format.chromaWidth()) *
                                   static_cast<std::uint64_t>(format.chromaHeight()) *
                                   static_cast<std::uint64_t>(format.bytesPerSample());
    // An 8-bit 4:2:0 frame of 1920x1080 takes 2073600 bytes of luma and 2 x 960 x 540 = 1036800 of
    // chroma, 3110400 in all. The largest frame comes to 6442450944 bytes, above the 4294967295 a
    // 32-bit size_t can hold, and is then marked by SIZE_MAX; both callers test for that mark
    // before they use the number.
    bytes = wide > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(wide);
    return {};
}

// Indexed by the value of the C enum, so the order must follow the numbering from ZIDIZAZ_ISA_BEST
// to ZIDIZAZ_ISA_AVX512. A new level needs its name here and the upper bound moved in both
// zidizaz_isa_name and zidizaz_isa_from_name.
const char* const kIsaNames[] = {"best", "reference", "sse2", "avx2", "avx512"};

}  // namespace
}  // namespace zidizaz

using namespace zidizaz;

extern "C" {

unsigned zidizaz_api_version(void) { return ZIDIZAZ_API_VERSION; }

const char* zidizaz_version_string(void) { return ZIDIZAZ_VERSION; }

// The text belongs to the library and is empty until a call has failed on this thread. A caller
// that wants to keep it must copy it before its next call here, as callResult() does for Python.
const char* zidizaz_last_error(void) { return lastError.c_str(); }

int32_t zidizaz_last_threads_started(void) { return lastThreadsStarted; }

const char* zidizaz_status_name(zidizaz_status status) {
    // Switches on the stored number, since a C caller may pass a value that is no enumerator; such
    // a value gets a text too, not NULL. The strings are literals, so there is nothing to free.
    switch (storedValue(status)) {
        case ZIDIZAZ_OK: return "ok";
        case ZIDIZAZ_ERROR_NULL_POINTER: return "null pointer";
        case ZIDIZAZ_ERROR_INVALID_ARGUMENT: return "invalid argument";
        case ZIDIZAZ_ERROR_FRAME_TOO_LARGE: return "frame too large";
        case ZIDIZAZ_ERROR_OUT_OF_MEMORY: return "out of memory";
        case ZIDIZAZ_ERROR_THREADS: return "threads";
        case ZIDIZAZ_ERROR_VERSION: return "version";
        case ZIDIZAZ_ERROR_INTERNAL: return "internal error";
        case ZIDIZAZ_ERROR_BUSY: return "busy";
        default: return "unknown status";
    }
}

zidizaz_isa zidizaz_best_isa(void) { return toIsa(bestInstructionSet()); }

const char* zidizaz_isa_name(zidizaz_isa isa) {
    const std::int64_t value = storedValue(isa);
    // The range is tested before the table is indexed. Unlike zidizaz_status_name, a value outside
    // it gives NULL.
    return value >= ZIDIZAZ_ISA_BEST && value <= ZIDIZAZ_ISA_AVX512 ? kIsaNames[value] : nullptr;
}

zidizaz_status zidizaz_isa_from_name(const char* name, zidizaz_isa* isa) {
    if (name == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_isa_from_name: name is NULL");
    if (isa == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_isa_from_name: isa is NULL");
    // Names must match exactly, so "avx2" is found and "AVX2" is refused. *isa is written only on
    // a match.
    for (int value = ZIDIZAZ_ISA_BEST; value <= ZIDIZAZ_ISA_AVX512; ++value) {
        if (std::strcmp(name, kIsaNames[value]) == 0) {
            *isa = static_cast<zidizaz_isa>(value);
            return ZIDIZAZ_OK;
        }
    }
    return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                std::string("\"") + name + "\" is no instruction-set level; use reference, sse2, avx2, avx512 or best");
}

const zidizaz_control* zidizaz_control_at(int32_t index) {
    // What every front end shows of the controls: the command's options, the
    // tuner's page, the GStreamer element, the Python docstrings and the
    // plug-in's sliders are made from these or held to them by a test.
    static const zidizaz_control kControls[ZIDIZAZ_CONTROL_COUNT] = {
        {sizeof(zidizaz_control), "strength", "\u5f37\u5ea6", ZIDIZAZ_STRENGTH_MIN, ZIDIZAZ_STRENGTH_MAX,
         ZIDIZAZ_STRENGTH_DEFAULT,
         "how far the mean luma along a smoothing run may drift from the pixel before the run stops; higher smooths "
         "across stronger edges, -1 stops every run at once"},
        {sizeof(zidizaz_control), "threshold", "\u95be\u5024", ZIDIZAZ_THRESHOLD_MIN, ZIDIZAZ_THRESHOLD_MAX,
         ZIDIZAZ_THRESHOLD_DEFAULT,
         "only pixels whose luma lies closer than this to the low-band picture are smoothed; 0 or -1 passes every "
         "frame through unchanged"},
        {sizeof(zidizaz_control), "mode", "mode", ZIDIZAZ_MODE_MIN, ZIDIZAZ_MODE_MAX, ZIDIZAZ_MODE_DEFAULT,
         "the directions of the smoother: 0 all eight, 1 only the diagonals, 2 only rows and columns"},
        {sizeof(zidizaz_control), "high-band", "\u9ad8\u57df\u78ba\u8a8d", 0, 1, ZIDIZAZ_SHOW_HIGH_BAND_DEFAULT,
         "the high band (the frame minus its low-band picture, amplified tenfold) instead of the filtered frame"},
    };
    // An index past the end gives NULL and stores no error, so a front end can count up from 0
    // until it gets NULL. The table is static: the pointer stays good and the caller frees
    // nothing. A row added above needs ZIDIZAZ_CONTROL_COUNT raised with it, as more rows than the
    // count do not compile.
    if (index < 0 || index >= ZIDIZAZ_CONTROL_COUNT) return nullptr;
    return &kControls[index];
}

void zidizaz_default_settings_of_size(zidizaz_settings* settings, size_t struct_size) {
    // struct_size is the caller's own sizeof, which may differ from this build's, so the defaults
    // go through writeCallerDefaults and not through a plain assignment to *settings.
    writeCallerDefaults(settings, struct_size, defaultSettings());
}

int zidizaz_settings_are_identity(const zidizaz_settings* settings) {
    Settings known;
    // Unreadable settings, NULL among them, answer 0, the same as settings that do change the
    // picture. The check's message is dropped, so zidizaz_last_error keeps its older text.
    if (!readSettings("zidizaz_settings_are_identity", settings, known)) return 0;
    return isIdentity(known);
}

void zidizaz_default_planar_frame_of_size(zidizaz_planar_frame* frame, size_t struct_size) {
    writeCallerDefaults(frame, struct_size, defaultPlanarFrame());
}

void zidizaz_default_context_options_of_size(zidizaz_context_options* options, size_t struct_size) {
    writeCallerDefaults(options, struct_size, defaultContextOptions());
}

zidizaz_status zidizaz_context_create(const zidizaz_context_options* caller, zidizaz_context** context) {
    // Tested first because the handle is set to NULL right after. Every later failure then leaves
    // the caller with a null handle, which zidizaz_context_destroy accepts.
    if (context == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_context_create: context is NULL");
    *context = nullptr;
    if (caller == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_context_create: options is NULL");
    if (CheckResult size = checkStructSize("zidizaz_context_create", "options", caller, kFirstContextOptionsSize,
                                           "zidizaz_default_context_options");
        !size) {
        return fail(std::move(size));
    }
    zidizaz_context_options options = defaultContextOptions();
    readCallerStruct(caller, options);
    if (options.threads < 0 || options.threads > kMaxThreads) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, "zidizaz_context_create: threads " +
                                                        std::to_string(options.threads) + " is outside 0 (all cores) to " +
                                                        std::to_string(kMaxThreads));
    }
    InstructionSet level;
    // Checked before the conversion is used: `level` has no value until toInstructionSet returns
    // true.
    if (!toInstructionSet(storedValue(options.isa), level)) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, "zidizaz_context_create: isa " +
                                                        std::to_string(storedValue(options.isa)) +
                                                        " is no level; use a ZIDIZAZ_ISA_ value");
    }
    if (CheckResult size = checkFrameSize("zidizaz_context_create: max_width x max_height", options.max_width,
                                          options.max_height);
        !size) {
        return fail(std::move(size));
    }
    // From here on the count is a real number of threads; the 0 that stands for all cores does not
    // reach FilterContext.
    const int threads = options.threads == 0 ? ThreadPool::hardwareThreads() : options.threads;
    // Making the context can run out of memory or fail to start its threads, hence the guard. The
    // handle is assigned only once `new` has succeeded, so after a throw it is still NULL.
    return guarded("zidizaz_context_create", [&] {
        *context = new zidizaz_context{FilterContext(options.max_width, options.max_height, threads, level)};
        return ZIDIZAZ_OK;
    });
}

// Deleting a null pointer does nothing, so NULL is accepted. No claim is made here: the caller
// must see to it that no other call is still using the context.
void zidizaz_context_destroy(zidizaz_context* context) { delete context; }

zidizaz_status zidizaz_context_reserve(zidizaz_context* context, int32_t width, int32_t height) {
    if (context == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_context_reserve: context is NULL");
    // Reserving changes what a running filter call works with, so it needs the claim as well. The
    // claim has to be a named variable: an unnamed temporary would give the context back at the
    // end of this statement.
    const ContextClaim claim(*context);
    if (CheckResult busy = claim.check("zidizaz_context_reserve"); !busy) return fail(std::move(busy));
    if (CheckResult size = checkFrameSize("zidizaz_context_reserve", width, height); !size) return fail(std::move(size));
    return guarded("zidizaz_context_reserve", [&] {
        context->filter.reserve(width, height);
        return ZIDIZAZ_OK;
    });
}

zidizaz_isa zidizaz_context_isa(const zidizaz_context* context) {
    // A query has no status to return, so NULL gets a plain value and no error is stored. It makes
    // no claim and therefore does not report a busy context.
    return context == nullptr ? ZIDIZAZ_ISA_BEST : toIsa(context->filter.level());
}

int32_t zidizaz_context_threads(const zidizaz_context* context) {
    return context == nullptr ? 0 : context->filter.threads();
}

zidizaz_status zidizaz_filter_yc(zidizaz_context* context, const zidizaz_yc_pixel* source,
                                 zidizaz_yc_pixel* destination, int32_t width, int32_t height, int32_t stride,
                                 const zidizaz_settings* settings) {
    if (context == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_filter_yc: context is NULL");
    const ContextClaim claim(*context);
    if (CheckResult busy = claim.check("zidizaz_filter_yc"); !busy) return fail(std::move(busy));
    Settings known;
    if (CheckResult check = readSettings("zidizaz_filter_yc", settings, known); !check) return fail(std::move(check));
    if (CheckResult check = checkYcFrame("zidizaz_filter_yc: source", source, width, height, stride); !check) {
        return fail(std::move(check));
    }
    if (CheckResult check = checkYcFrame("zidizaz_filter_yc: destination", destination, width, height, stride);
        !check) {
        return fail(std::move(check));
    }
    // Runs after both buffers have passed on their own, so the extents it compares come from
    // checked pointers, sizes and stride. One stride serves both buffers.
    if (CheckResult check = checkYcFramesApart(source, destination, width, height, stride); !check) {
        check.message = "zidizaz_filter_yc: " + check.message;
        return fail(std::move(check));
    }
    if (CheckResult check = checkFits(*context, width, height); !check) {
        check.message = "zidizaz_filter_yc: " + check.message;
        return fail(std::move(check));
    }
    return guarded("zidizaz_filter_yc", [&] {
        // The casts rest on the layout assertions at the top of the namespace.
        context->filter.filterYc(reinterpret_cast<const YcPixel*>(source), reinterpret_cast<YcPixel*>(destination),
                                 FrameShape{width, height, stride}, known);
        return ZIDIZAZ_OK;
    });
}

zidizaz_status zidizaz_filter_planar(zidizaz_context* context, const zidizaz_planar_frame* source,
                                     const zidizaz_planar_frame* destination, const zidizaz_settings* settings) {
    if (context == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_filter_planar: context is NULL");
    const ContextClaim claim(*context);
    if (CheckResult busy = claim.check("zidizaz_filter_planar"); !busy) return fail(std::move(busy));
    Settings known;
    if (CheckResult check = readSettings("zidizaz_filter_planar", settings, known); !check) return fail(std::move(check));
    PlanarFrame sourceView;
    PlanarFrame destinationView;
    if (CheckResult check = readPlanarFrame("zidizaz_filter_planar: source", source, sourceView); !check) {
        return fail(std::move(check));
    }
    if (CheckResult check = readPlanarFrame("zidizaz_filter_planar: destination", destination, destinationView);
        !check) {
        return fail(std::move(check));
    }
    // All four checks run, left to right, before the loop starts, even if the first one fails; the
    // loop then reports the first failure in that order. Each check must therefore cope with views
    // whose formats differ. `check` is a copy because the elements of a braced list are const and
    // the message gets a prefix.
    for (CheckResult check : {checkSameFormat(sourceView, destinationView),
                              checkPlanesApart(sourceView, destinationView),
                              checkDestinationPlanesApart(destinationView),
                              checkFits(*context, sourceView.format.width, sourceView.format.height)}) {
        if (!check) {
            check.message = "zidizaz_filter_planar: " + check.message;
            return fail(std::move(check));
        }
    }
    return guarded("zidizaz_filter_planar", [&] {
        context->filter.filterPlanar(sourceView, destinationView, known);
        return ZIDIZAZ_OK;
    });
}

zidizaz_status zidizaz_filter_planar_frames(zidizaz_context* context, int32_t count,
                                            const zidizaz_planar_frame* sources,
                                            const zidizaz_planar_frame* destinations,
                                            const zidizaz_settings* settings) {
    static constexpr const char* kWhat = "zidizaz_filter_planar_frames";
    if (context == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, std::string(kWhat) + ": context is NULL");
    const ContextClaim claim(*context);
    if (CheckResult busy = claim.check(kWhat); !busy) return fail(std::move(busy));
    Settings known;
    if (CheckResult check = readSettings(kWhat, settings, known); !check) return fail(std::move(check));
    // Has to come before the frames are read: the two arrays of views have room for
    // ZIDIZAZ_MAX_FRAMES_PER_CALL entries and are indexed up to count.
    if (count < 1 || count > ZIDIZAZ_MAX_FRAMES_PER_CALL) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT, std::string(kWhat) + ": count " + std::to_string(count) +
                                                        " is outside 1 to " +
                                                        std::to_string(ZIDIZAZ_MAX_FRAMES_PER_CALL));
    }
    if (sources == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, std::string(kWhat) + ": sources is NULL");
    if (destinations == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, std::string(kWhat) + ": destinations is NULL");
    std::array<PlanarFrame, ZIDIZAZ_MAX_FRAMES_PER_CALL> sourceViews;
    std::array<PlanarFrame, ZIDIZAZ_MAX_FRAMES_PER_CALL> destinationViews;
    // A pass of its own, since the overlap checks below compare each destination with all the
    // frames, later ones included, and need every view filled. Counting from 0 also meets
    // readPlanarFrameOf's demand that frame 0 be read first.
    for (std::int32_t i = 0; i < count; ++i) {
        if (CheckResult check = readPlanarFrameOf(kWhat, "sources", sources, i, sourceViews[static_cast<std::size_t>(i)]);
            !check) {
            return fail(std::move(check));
        }
        if (CheckResult check = readPlanarFrameOf(kWhat, "destinations", destinations, i,
                                                  destinationViews[static_cast<std::size_t>(i)]);
            !check) {
            return fail(std::move(check));
        }
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const PlanarFrame& destination = destinationViews[static_cast<std::size_t>(i)];
        // Comparing each frame with source 0 is enough to make all of them alike. With the pushes
        // below, a frame gets 3 + count + (count - 1) checks: 10 for a count of 4, or 40 for the
        // whole call.
        std::vector<CheckResult> checks{checkSameFormat(sourceViews[0], sourceViews[static_cast<std::size_t>(i)]),
                                        checkSameFormat(sourceViews[0], destination),
                                        checkDestinationPlanesApart(destination)};
        // Every destination apart from every source and every other destination.
        for (std::int32_t j = 0; j < count; ++j) {
            checks.push_back(checkPlanesApart(sourceViews[static_cast<std::size_t>(j)], destination));
            // A destination always overlaps itself, so it is left out. Each pair of destinations
            // comes up twice, once from either side.
            if (j != i) checks.push_back(checkPlanesApart(destinationViews[static_cast<std::size_t>(j)], destination));
        }
        for (CheckResult& check : checks) {
            if (!check) {
                check.message = std::string(kWhat) + ": frame " + std::to_string(i) + ": " + check.message;
                return fail(std::move(check));
            }
        }
    }
    // One frame speaks for all, as the loop above has held every frame to the format of source 0.
    if (CheckResult check = checkFits(*context, sourceViews[0].format.width, sourceViews[0].format.height); !check) {
        check.message = std::string(kWhat) + ": " + check.message;
        return fail(std::move(check));
    }
    return guarded(kWhat, [&] {
        context->filter.filterPlanar(sourceViews.data(), destinationViews.data(), count, known);
        return ZIDIZAZ_OK;
    });
}

size_t zidizaz_packed_frame_size(const zidizaz_planar_frame* format) {
    PlanarFormat known;
    std::size_t bytes = 0;
    if (CheckResult check = readPackedFormat("zidizaz_packed_frame_size: format", format, known, bytes); !check) {
        fail(std::move(check));
        return 0;
    }
    // 0 is the only sign of failure and covers both a refused format and a size that size_t cannot
    // hold.
    return bytes == SIZE_MAX ? 0 : bytes;
}

zidizaz_status zidizaz_point_packed_frame(zidizaz_planar_frame* frame, void* buffer, size_t buffer_size) {
    PlanarFormat format;
    std::size_t bytes = 0;
    // Only the layout, size and depth are taken from the frame; its plane pointers are what this
    // call sets, so they may still be null.
    if (CheckResult check = readPackedFormat("zidizaz_point_packed_frame: frame", frame, format, bytes); !check) {
        return fail(std::move(check));
    }
    if (buffer == nullptr) return fail(ZIDIZAZ_ERROR_NULL_POINTER, "zidizaz_point_packed_frame: buffer is NULL");
    // SIZE_MAX is a mark and not a size, so it is refused whatever the buffer claims to hold. A
    // buffer larger than needed is accepted.
    if (bytes == SIZE_MAX || buffer_size < bytes) {
        return fail(ZIDIZAZ_ERROR_INVALID_ARGUMENT,
                    "zidizaz_point_packed_frame: buffer_size " + std::to_string(buffer_size) + " is below the " +
                        std::to_string(bytes) + " bytes of a packed " + std::to_string(format.width) + "x" +
                        std::to_string(format.height) + " frame of that layout and depth");
    }
    // The planes lie as the engine packs them (the buffer holds all `bytes`, so
    // their offsets count in size_t). The fields set lie within the struct of
    // every release since 1.0; the caller's fields beyond them are left as
    // they are.
    const PlanarFrame packed = packedPlanarFrame(format, static_cast<std::uint8_t*>(buffer));
    // The values are gathered in arrays shaped like the struct's fields and then copied whole, so
    // all three entries of each field are overwritten in every layout. Nothing is written to the
    // frame before this point, so a failed call leaves it unchanged.
    void* data[3] = {};
    std::ptrdiff_t stride[3] = {};
    std::ptrdiff_t sampleStep[3] = {};
    for (int plane = 0; plane < 3; ++plane) {
        data[plane] = packed.planes[plane].data;
        stride[plane] = packed.planes[plane].stride;
        sampleStep[plane] = packed.planes[plane].step;
    }
    // Writing bytes at the fields' offsets touches nothing beyond sample_step, the last field of
    // the shortest struct accepted; assigning a whole zidizaz_planar_frame could run past the end
    // of such a struct.
    auto* caller = reinterpret_cast<std::uint8_t*>(frame);
    std::memcpy(caller + offsetof(zidizaz_planar_frame, data), data, sizeof data);
    std::memcpy(caller + offsetof(zidizaz_planar_frame, stride), stride, sizeof stride);
    std::memcpy(caller + offsetof(zidizaz_planar_frame, sample_step), sampleStep, sizeof sampleStep);
    return ZIDIZAZ_OK;
}

zidizaz_status zidizaz_planar_to_yc(const zidizaz_planar_frame* source, zidizaz_yc_pixel* destination,
                                    int32_t stride) {
    PlanarFrame view;
    if (CheckResult check = readPlanarFrame("zidizaz_planar_to_yc: source", source, view); !check) {
        return fail(std::move(check));
    }
    if (CheckResult check =
            checkYcFrame("zidizaz_planar_to_yc: destination", destination, view.format.width, view.format.height, stride);
        !check) {
        return fail(std::move(check));
    }
    if (CheckResult check = checkPixelsApartFromPlanes(destination, stride, view); !check) {
        check.message = "zidizaz_planar_to_yc: " + check.message;
        return fail(std::move(check));
    }
    // Takes the place of checkFits(), since there is no context whose limits could be asked.
    if (CheckResult check = checkConvertedSize("zidizaz_planar_to_yc: source", view); !check) {
        return fail(std::move(check));
    }
    return guarded("zidizaz_planar_to_yc", [&] {
        // Covers the frame in one call, from row group 0 through all that rowGroupCount gives for
        // the format.
        decodeRowGroups(view, reinterpret_cast<YcPixel*>(destination), stride, 0, rowGroupCount(view.format));
        return ZIDIZAZ_OK;
    });
}

zidizaz_status zidizaz_yc_to_planar(const zidizaz_yc_pixel* source, int32_t stride,
                                    const zidizaz_planar_frame* destination) {
    PlanarFrame view;
    if (CheckResult check = readPlanarFrame("zidizaz_yc_to_planar: destination", destination, view); !check) {
        return fail(std::move(check));
    }
    if (CheckResult check =
            checkYcFrame("zidizaz_yc_to_planar: source", source, view.format.width, view.format.height, stride);
        !check) {
        return fail(std::move(check));
    }
    // Here the planes are written, so they must also lie apart from one another;
    // zidizaz_planar_to_yc only reads its planes and makes no such check. Both checks run before
    // the loop looks at the first.
    for (CheckResult check : {checkDestinationPlanesApart(view), checkPixelsApartFromPlanes(source, stride, view)}) {
        if (!check) {
            check.message = "zidizaz_yc_to_planar: " + check.message;
            return fail(std::move(check));
        }
    }
    if (CheckResult check = checkConvertedSize("zidizaz_yc_to_planar: destination", view); !check) {
        return fail(std::move(check));
    }
    return guarded("zidizaz_yc_to_planar", [&] {
        // The mirror of zidizaz_planar_to_yc: the pixels are the input, and `view` describes the
        // caller's planes that get written.
        encodeRowGroups(reinterpret_cast<const YcPixel*>(source), stride, view, 0, rowGroupCount(view.format));
        return ZIDIZAZ_OK;
    });
}

}  // extern "C"
