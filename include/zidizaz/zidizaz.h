/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * zidizaz: a deblocking filter for low-bitrate and over-compressed video.
 *
 * The C interface of the library. Every macroblock of a frame makes a DCT
 * round trip through a quantiser that keeps only the lowest frequencies; a
 * pixel whose luma lies close to that low-band picture is replaced by an
 * eight-direction, adaptive-length, triangular-weighted average. Results are
 * exact: the same frame and settings give the same bits on every machine, at
 * every instruction-set level and for any number of threads.
 *
 * Use:
 *   zidizaz_context_options options;
 *   zidizaz_default_context_options(&options);
 *   options.max_width = 1920; options.max_height = 1080;
 *   zidizaz_context* context;
 *   if (zidizaz_context_create(&options, &context) != ZIDIZAZ_OK) { puts(zidizaz_last_error()); ... }
 *   zidizaz_settings settings;
 *   zidizaz_default_settings(&settings);
 *   zidizaz_planar_frame source, destination;
 *   zidizaz_default_planar_frame(&source); source.width = ...; source.data[0] = ...; (likewise destination)
 *   for each frame: zidizaz_filter_planar(context, &source, &destination, &settings);
 *   zidizaz_context_destroy(context);
 *
 * Every function that can fail returns a zidizaz_status, and its comment
 * lists the statuses it can return; on failure zidizaz_last_error()
 * describes what was wrong. Nothing aborts and nothing prints. A context
 * takes one call at a time (a second call made meanwhile from another thread
 * returns ZIDIZAZ_ERROR_BUSY); different contexts are independent of each
 * other.
 *
 * Growing structs. Every struct a caller fills (zidizaz_settings,
 * zidizaz_planar_frame, zidizaz_context_options) starts with struct_size,
 * which its default function sets to the caller's sizeof. Later releases add
 * fields only at the end, so a program built against this header keeps
 * working with a later library: the library reads the fields that the
 * caller's struct_size covers and takes its own defaults for the others, and
 * of a struct larger than it knows it reads the fields it knows. A
 * struct_size below that of the 1.0 struct (a struct not started from its
 * default function) is refused with ZIDIZAZ_ERROR_VERSION. So: start every
 * such struct from its default function, then set the fields you need.
 */
#ifndef ZIDIZAZ_ZIDIZAZ_H
#define ZIDIZAZ_ZIDIZAZ_H

#include <stddef.h>
#include <stdint.h>

/* The functions of the shared library. Windows: exported while the library
 * itself is built (ZIDIZAZ_BUILDING_LIBRARY), imported by its users; with
 * ZIDIZAZ_STATIC, for a program that links the static library, neither.
 * Elsewhere the library exports these and hides everything else. */
#if defined(ZIDIZAZ_BUILDING_LIBRARY)
#if defined(_WIN32) || defined(__CYGWIN__)
#define ZIDIZAZ_API __declspec(dllexport)
#elif defined(__GNUC__)
#define ZIDIZAZ_API __attribute__((visibility("default")))
#else
#define ZIDIZAZ_API
#endif
#elif defined(ZIDIZAZ_STATIC)
#define ZIDIZAZ_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#define ZIDIZAZ_API __declspec(dllimport)
#elif defined(__GNUC__)
#define ZIDIZAZ_API __attribute__((visibility("default")))
#else
#define ZIDIZAZ_API
#endif

/* The default functions are compiled into the caller, so that they pass the
 * size of the caller's own structs. */
#if defined(_MSC_VER) && !defined(__cplusplus)
#define ZIDIZAZ_INLINE static __inline
#else
#define ZIDIZAZ_INLINE static inline
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface: the major number changes when a program
 * built against an older header could break, the minor one when something
 * is added. The major number is also the shared library's (libzidizaz.so.1). */
#define ZIDIZAZ_API_VERSION_MAJOR 1
#define ZIDIZAZ_API_VERSION_MINOR 2
#define ZIDIZAZ_API_VERSION ((ZIDIZAZ_API_VERSION_MAJOR << 16) | ZIDIZAZ_API_VERSION_MINOR)

/* The vocabulary every front end shares: the controls' ranges and defaults
 * (those of the host editor's sliders), the thread and frame-size limits.
 * Every 32-bit setting is accepted by the filter; the ranges are what the
 * front ends offer and check. */
#define ZIDIZAZ_STRENGTH_MIN (-1)
#define ZIDIZAZ_STRENGTH_MAX 200
#define ZIDIZAZ_STRENGTH_DEFAULT 50
#define ZIDIZAZ_THRESHOLD_MIN (-1)
#define ZIDIZAZ_THRESHOLD_MAX 200
#define ZIDIZAZ_THRESHOLD_DEFAULT 50
#define ZIDIZAZ_MODE_MIN 0
#define ZIDIZAZ_MODE_MAX 2
#define ZIDIZAZ_MODE_DEFAULT 0
#define ZIDIZAZ_SHOW_HIGH_BAND_DEFAULT 0
/* threads = 0 means one thread per core; at most this many. */
#define ZIDIZAZ_MAX_THREADS 1024
/* The largest frame side the library takes, and the frame a context holds
 * when its options are left at their defaults. */
#define ZIDIZAZ_MAX_FRAME_SIDE 32768
#define ZIDIZAZ_DEFAULT_MAX_WIDTH 1920
#define ZIDIZAZ_DEFAULT_MAX_HEIGHT 1088
/* Bits a sample of a planar frame may have. */
#define ZIDIZAZ_MIN_BIT_DEPTH 8
#define ZIDIZAZ_MAX_BIT_DEPTH 16

/* The interface version the library was built with (ZIDIZAZ_API_VERSION of
 * its own header) and the library's release, e.g. "1.0.0". */
ZIDIZAZ_API unsigned zidizaz_api_version(void);
ZIDIZAZ_API const char* zidizaz_version_string(void);

typedef enum zidizaz_status {
    ZIDIZAZ_OK = 0,
    ZIDIZAZ_ERROR_NULL_POINTER = -1,     /* a required pointer was NULL */
    ZIDIZAZ_ERROR_INVALID_ARGUMENT = -2, /* a size, stride, layout, bit depth or level that makes no sense */
    ZIDIZAZ_ERROR_FRAME_TOO_LARGE = -3,  /* a frame beyond what the context holds: see zidizaz_context_reserve */
    ZIDIZAZ_ERROR_OUT_OF_MEMORY = -4,
    ZIDIZAZ_ERROR_THREADS = -5,          /* the threads asked for could not be started */
    ZIDIZAZ_ERROR_VERSION = -6,          /* a struct_size below the 1.0 struct's: not made by its default function */
    ZIDIZAZ_ERROR_INTERNAL = -7,         /* a failure inside the library; the message says what */
    ZIDIZAZ_ERROR_BUSY = -8              /* the context is in use by another call */
} zidizaz_status;

/* What went wrong in the last call on this thread that did not return
 * ZIDIZAZ_OK, in words ("" if none has failed). The text stays valid until
 * the next failing call on the same thread. */
ZIDIZAZ_API const char* zidizaz_last_error(void);
/* After a call on this thread failed with ZIDIZAZ_ERROR_THREADS: how many
 * threads, the calling one included, had started when the system refused
 * the next one (a count that zidizaz_context_options.threads may try); 0
 * after any other failure. */
ZIDIZAZ_API int32_t zidizaz_last_threads_started(void);
/* The name of a status, e.g. "invalid argument"; "unknown status" for a
 * value that is none. */
ZIDIZAZ_API const char* zidizaz_status_name(zidizaz_status status);

/* Instruction-set levels. Every level gives the same bits; they differ only
 * in speed. REFERENCE is the plain code that describes the algorithm, for
 * people who check results. AVX512 is AVX-512 F, BW, VL and VNNI, in 64-bit
 * builds (since interface 1.1). A level the machine lacks runs as the best
 * one it has below it. */
typedef enum zidizaz_isa {
    ZIDIZAZ_ISA_BEST = 0,
    ZIDIZAZ_ISA_REFERENCE = 1,
    ZIDIZAZ_ISA_SSE2 = 2,
    ZIDIZAZ_ISA_AVX2 = 3,
    ZIDIZAZ_ISA_AVX512 = 4
} zidizaz_isa;

/* The level ZIDIZAZ_ISA_BEST runs at on this machine (never BEST itself). */
ZIDIZAZ_API zidizaz_isa zidizaz_best_isa(void);
/* "best", "reference", "sse2", "avx2", "avx512"; NULL for a value that is none of them. */
ZIDIZAZ_API const char* zidizaz_isa_name(zidizaz_isa isa);
/* The level of a name zidizaz_isa_name gives.
 * @return ZIDIZAZ_OK;
 *         ZIDIZAZ_ERROR_NULL_POINTER: name or isa is NULL;
 *         ZIDIZAZ_ERROR_INVALID_ARGUMENT: name is no level (*isa is left as it was). */
ZIDIZAZ_API zidizaz_status zidizaz_isa_from_name(const char* name, zidizaz_isa* isa);

/* The controls, on the engine's working scale: luma 0..4096 spans the whole
 * luma range, so one 8-bit code of limited-range luma is 4096 / 219 = 18.7
 * working units (a threshold of 50 is about 2.7 codes). Every 32-bit value
 * is accepted; the ranges below are those of the host editor's sliders. */
typedef struct zidizaz_settings {
    uint32_t struct_size;   /* sizeof(zidizaz_settings), set by zidizaz_default_settings */
    int32_t strength;       /* -1..200, default 50: how far the mean luma along a smoothing run may drift from the pixel */
    int32_t threshold;      /* -1..200, default 50: only pixels whose luma residual is below this are smoothed */
    int32_t mode;           /* 0..2, default 0: 0 all eight directions, 1 the diagonals only, 2 rows and columns only */
    int32_t show_high_band; /* exactly 1: output the residual amplified tenfold instead; default 0 */
} zidizaz_settings;

/* The controls described once, for every front end to show and check them
 * by: the name a front end gives the setting, the host editor's label for
 * it (UTF-8), its range and default, and one line on what it does. Since
 * interface 1.2. */
typedef struct zidizaz_control {
    uint32_t struct_size;     /* sizeof(zidizaz_control) of the library: fields a later one adds come after */
    const char* name;         /* "strength", "threshold", "mode", "high-band" */
    const char* host_label;   /* "強度", "閾値", "mode", "高域確認" */
    int32_t minimum;          /* the range a front end offers (high-band: 0 to 1, a check box) */
    int32_t maximum;
    int32_t default_value;
    const char* help;         /* one sentence, without a full stop */
} zidizaz_control;
/* The controls' indices, in the order of zidizaz_settings' fields. */
typedef enum zidizaz_control_index {
    ZIDIZAZ_CONTROL_STRENGTH = 0,
    ZIDIZAZ_CONTROL_THRESHOLD = 1,
    ZIDIZAZ_CONTROL_MODE = 2,
    ZIDIZAZ_CONTROL_HIGH_BAND = 3
} zidizaz_control_index;
#define ZIDIZAZ_CONTROL_COUNT 4
/* Control index (0 .. ZIDIZAZ_CONTROL_COUNT - 1, in the order of
 * zidizaz_settings' fields), or NULL for another index. The entries are the
 * library's, never to be freed; reach each through this call (its size may
 * grow in a later release, so an array of them has no stride a caller can
 * know). */
ZIDIZAZ_API const zidizaz_control* zidizaz_control_at(int32_t index);

/* Fills the struct_size bytes at settings with the defaults and struct_size
 * itself; nothing for NULL. Call it as zidizaz_default_settings(&settings),
 * which passes the size of the caller's struct. */
ZIDIZAZ_API void zidizaz_default_settings_of_size(zidizaz_settings* settings, size_t struct_size);
ZIDIZAZ_INLINE void zidizaz_default_settings(zidizaz_settings* settings) {
    zidizaz_default_settings_of_size(settings, sizeof *settings);
}
/* Nonzero when these settings give every frame back unchanged (no high-band
 * view and a threshold of 0 or less), so that a caller can skip the call; 0
 * for NULL and for a struct_size below 1.0's. */
ZIDIZAZ_API int zidizaz_settings_are_identity(const zidizaz_settings* settings);

/* One pixel of the engine's working format: luma nominally 0..4096, chroma
 * about -2048..2048, every 16-bit value accepted. 6 bytes, no padding. */
typedef struct zidizaz_yc_pixel {
    int16_t y;
    int16_t cb;
    int16_t cr;
} zidizaz_yc_pixel;

typedef enum zidizaz_chroma {
    ZIDIZAZ_CHROMA_420 = 0, /* chroma halved in both directions */
    ZIDIZAZ_CHROMA_422 = 1, /* chroma halved horizontally */
    ZIDIZAZ_CHROMA_444 = 2, /* full chroma */
    ZIDIZAZ_CHROMA_MONO = 3, /* luma only */
    ZIDIZAZ_CHROMA_411 = 4  /* chroma a quarter of the width, full height, as DV has it (since interface 1.2) */
} zidizaz_chroma;

typedef enum zidizaz_range {
    ZIDIZAZ_RANGE_LIMITED = 0, /* 8-bit luma 16..235 and chroma 16..240, scaled up for more bits */
    ZIDIZAZ_RANGE_FULL = 1     /* 0 .. 2^bits - 1 */
} zidizaz_range;

/* A frame of planar samples as the caller has it. Samples of 8 bits or less
 * are bytes; above 8 bits they are 16-bit words in the machine's byte order,
 * their code in the low bits. Subsampled chroma planes measure
 * ceil(width / 2) (4:2:0, 4:2:2) or ceil(width / 4) (4:1:1) by
 * ceil(height / 2) (4:2:0) samples; the last column of chroma samples covers
 * only the pixels that exist.
 *
 * Samples come in as luma = round((Y - 16k) * 4096 / (219k)) and
 * chroma = round((C - 128k) * 4096 / (224k)), k = 2^(bits - 8), in limited
 * range, luma = round(Y * 4096 / (2^bits - 1)) and
 * chroma = round((C - 2^(bits-1)) * 4096 / (2^bits - 1)) in full range,
 * halves away from zero; a code above the bit depth's largest is read as
 * that largest code; a chroma sample is repeated over the pixels it covers.
 * Out, the same rounding, clamped to the codes of the bit depth; a chroma
 * sample becomes the mean of its pixels, rounded once. Up to 12 bits, a
 * threshold of 0 gives the input back byte for byte.
 *
 * sample_step lets planes interleave: for NV12, data[2] = data[1] + 1 and
 * sample_step[1] = sample_step[2] = 2. */
typedef struct zidizaz_planar_frame {
    uint32_t struct_size;      /* sizeof(zidizaz_planar_frame), set by zidizaz_default_planar_frame */
    int32_t width;             /* default 0: to be set */
    int32_t height;
    zidizaz_chroma chroma;     /* default ZIDIZAZ_CHROMA_420 */
    int32_t bit_depth;         /* 8..16, default 8 */
    zidizaz_range range;       /* default ZIDIZAZ_RANGE_LIMITED */
    void* data[3];             /* Y, Cb, Cr (default NULL); Cb and Cr are not read for MONO */
    ptrdiff_t stride[3];       /* bytes from one row of the plane to the next */
    ptrdiff_t sample_step[3];  /* bytes from one sample to the next in a row; 0 (the default): the sample size */
} zidizaz_planar_frame;

/* Fills the struct_size bytes at frame with the defaults and struct_size
 * itself; nothing for NULL. Call it as zidizaz_default_planar_frame(&frame). */
ZIDIZAZ_API void zidizaz_default_planar_frame_of_size(zidizaz_planar_frame* frame, size_t struct_size);
ZIDIZAZ_INLINE void zidizaz_default_planar_frame(zidizaz_planar_frame* frame) {
    zidizaz_default_planar_frame_of_size(frame, sizeof *frame);
}

/* Packed frames: the planes of one frame one after another (Y, then Cb,
 * then Cr), rows back to back with no padding, samples of two bytes above
 * 8 bits, as YUV4MPEG2, ffmpeg's rawvideo and I420 buffers hold a frame.
 * The bytes of one frame of format's size, chroma layout and bit depth (its
 * data, stride and sample_step are not read); 0 for a format the library
 * refuses. Since interface 1.2. */
ZIDIZAZ_API size_t zidizaz_packed_frame_size(const zidizaz_planar_frame* format);
/* Points frame's data, stride and sample_step at the planes of a packed
 * frame of its format in buffer, which holds at least
 * zidizaz_packed_frame_size(frame) bytes. Since interface 1.2.
 * @return ZIDIZAZ_OK;
 *         ZIDIZAZ_ERROR_NULL_POINTER: frame or buffer is NULL;
 *         ZIDIZAZ_ERROR_VERSION: the frame's struct_size is below 1.0's;
 *         ZIDIZAZ_ERROR_INVALID_ARGUMENT: a format the library refuses, or a buffer_size below the
 *             frame's bytes (the frame is then left as it was);
 *         ZIDIZAZ_ERROR_FRAME_TOO_LARGE: a side beyond ZIDIZAZ_MAX_FRAME_SIDE. */
ZIDIZAZ_API zidizaz_status zidizaz_point_packed_frame(zidizaz_planar_frame* frame, void* buffer, size_t buffer_size);

typedef struct zidizaz_context zidizaz_context;

typedef struct zidizaz_context_options {
    uint32_t struct_size; /* sizeof(zidizaz_context_options), set by zidizaz_default_context_options */
    int32_t max_width;    /* the largest frame the context will filter (default 1920 x 1088) */
    int32_t max_height;
    int32_t threads;      /* 0 (the default): all cores; 1: only the calling thread; at most ZIDIZAZ_MAX_THREADS */
    zidizaz_isa isa;      /* default ZIDIZAZ_ISA_BEST */
} zidizaz_context_options;

/* Fills the struct_size bytes at options with the defaults and struct_size
 * itself; nothing for NULL. Call it as zidizaz_default_context_options(&options). */
ZIDIZAZ_API void zidizaz_default_context_options_of_size(zidizaz_context_options* options, size_t struct_size);
ZIDIZAZ_INLINE void zidizaz_default_context_options(zidizaz_context_options* options) {
    zidizaz_default_context_options_of_size(options, sizeof *options);
}

/* A context owns the work memory for frames up to max_width x max_height and
 * the threads; nothing is allocated per frame. *context is NULL after a
 * failure.
 * @return ZIDIZAZ_OK;
 *         ZIDIZAZ_ERROR_NULL_POINTER: options or context is NULL;
 *         ZIDIZAZ_ERROR_VERSION: options->struct_size is below 1.0's;
 *         ZIDIZAZ_ERROR_INVALID_ARGUMENT: an empty size, threads outside 0..ZIDIZAZ_MAX_THREADS, no such isa;
 *         ZIDIZAZ_ERROR_FRAME_TOO_LARGE: a side beyond ZIDIZAZ_MAX_FRAME_SIDE;
 *         ZIDIZAZ_ERROR_OUT_OF_MEMORY;
 *         ZIDIZAZ_ERROR_THREADS: the system refused a thread (see zidizaz_last_threads_started);
 *         ZIDIZAZ_ERROR_INTERNAL. */
ZIDIZAZ_API zidizaz_status zidizaz_context_create(const zidizaz_context_options* options,
                                                  zidizaz_context** context);
/* NULL is ignored. Not while a call on the context is running. */
ZIDIZAZ_API void zidizaz_context_destroy(zidizaz_context* context);
/* Grows (never shrinks) the context so that it holds width x height frames;
 * after a failure the context is as it was.
 * @return ZIDIZAZ_OK;
 *         ZIDIZAZ_ERROR_NULL_POINTER: context is NULL;
 *         ZIDIZAZ_ERROR_INVALID_ARGUMENT: an empty size;
 *         ZIDIZAZ_ERROR_FRAME_TOO_LARGE: a side beyond ZIDIZAZ_MAX_FRAME_SIDE;
 *         ZIDIZAZ_ERROR_OUT_OF_MEMORY;
 *         ZIDIZAZ_ERROR_BUSY: another call is using the context;
 *         ZIDIZAZ_ERROR_INTERNAL. */
ZIDIZAZ_API zidizaz_status zidizaz_context_reserve(zidizaz_context* context, int32_t width, int32_t height);
/* The level the context's kernels run at (never BEST) and its thread count;
 * for a NULL context ZIDIZAZ_ISA_BEST and 0. */
ZIDIZAZ_API zidizaz_isa zidizaz_context_isa(const zidizaz_context* context);
ZIDIZAZ_API int32_t zidizaz_context_threads(const zidizaz_context* context);

/* Filters a frame of YcPixel, the plug-in's format: writes every pixel of the
 * width x height area of destination and nothing else. stride is in pixels
 * and shared by both buffers, which must not overlap. A refused call writes
 * nothing.
 * @return ZIDIZAZ_OK;
 *         ZIDIZAZ_ERROR_NULL_POINTER: context, source, destination or settings is NULL;
 *         ZIDIZAZ_ERROR_VERSION: settings->struct_size is below 1.0's;
 *         ZIDIZAZ_ERROR_INVALID_ARGUMENT: an empty size, a stride below the width, more than 2^31 - 1
 *             pixels from the first to the last, an odd address, overlapping buffers;
 *         ZIDIZAZ_ERROR_FRAME_TOO_LARGE: a frame beyond the context's size (see zidizaz_context_reserve);
 *         ZIDIZAZ_ERROR_BUSY: another call is using the context;
 *         ZIDIZAZ_ERROR_INTERNAL. */
ZIDIZAZ_API zidizaz_status zidizaz_filter_yc(zidizaz_context* context, const zidizaz_yc_pixel* source,
                                             zidizaz_yc_pixel* destination, int32_t width, int32_t height,
                                             int32_t stride, const zidizaz_settings* settings);

/* Filters a planar frame into another of the same width, height, chroma
 * layout, bit depth and range (its strides may differ). No plane of the
 * destination may overlap a plane of the source or another plane of the
 * destination (interleaved planes whose samples lie between each other's are
 * apart). A refused call writes nothing.
 * @return ZIDIZAZ_OK;
 *         ZIDIZAZ_ERROR_NULL_POINTER: context, source, destination, settings or a plane read is NULL;
 *         ZIDIZAZ_ERROR_VERSION: a struct_size below 1.0's;
 *         ZIDIZAZ_ERROR_INVALID_ARGUMENT: an empty size, no such chroma layout or range, a bit depth outside
 *             8..16, a stride or sample step too short for its plane, a plane beyond the address space,
 *             a destination of another format, overlapping planes;
 *         ZIDIZAZ_ERROR_FRAME_TOO_LARGE: a frame beyond the context's size (see zidizaz_context_reserve);
 *         ZIDIZAZ_ERROR_OUT_OF_MEMORY: the conversion's tables, made on first use, did not fit;
 *         ZIDIZAZ_ERROR_BUSY: another call is using the context;
 *         ZIDIZAZ_ERROR_INTERNAL. */
ZIDIZAZ_API zidizaz_status zidizaz_filter_planar(zidizaz_context* context, const zidizaz_planar_frame* source,
                                                 const zidizaz_planar_frame* destination,
                                                 const zidizaz_settings* settings);

/* The most frames one call of zidizaz_filter_planar_frames takes. */
#define ZIDIZAZ_MAX_FRAMES_PER_CALL 16

/* Filters sources[i] into destinations[i] for i below count (1 to
 * ZIDIZAZ_MAX_FRAMES_PER_CALL), each as zidizaz_filter_planar would, all of
 * one width, height, chroma layout, bit depth and range: the same bits, but
 * on several threads the bands of a frame start while the last ones of the
 * frame before are still being finished, so that no thread waits at a
 * frame's end. No destination plane may overlap a source plane or another
 * destination plane, of any of the frames. Every frame is checked before
 * any is filtered; a refused call writes nothing. Since interface 1.1.
 * sources and destinations are arrays of the caller's zidizaz_planar_frame:
 * the library finds frame i at i times the first frame's struct_size from
 * the start, so a program built against another release's header (whose
 * struct is shorter or longer) is read as its compiler laid the array out.
 * So every frame of an array must have the first one's struct_size, the
 * sizeof that zidizaz_default_planar_frame sets.
 * @return as zidizaz_filter_planar's, and ZIDIZAZ_ERROR_NULL_POINTER for NULL sources or destinations,
 *         ZIDIZAZ_ERROR_INVALID_ARGUMENT for a count out of range, frames of different formats or a frame
 *             whose struct_size differs from the first one's of its array. */
ZIDIZAZ_API zidizaz_status zidizaz_filter_planar_frames(zidizaz_context* context, int32_t count,
                                                        const zidizaz_planar_frame* sources,
                                                        const zidizaz_planar_frame* destinations,
                                                        const zidizaz_settings* settings);

/* The conversions zidizaz_filter_planar makes, on their own (one thread, no
 * context): planar samples into a width x height YcPixel frame of the given
 * stride (in pixels), and back. The planes and the YcPixel frame must not
 * overlap.
 * @return ZIDIZAZ_OK;
 *         ZIDIZAZ_ERROR_NULL_POINTER: the frame, the pixels or a plane used is NULL;
 *         ZIDIZAZ_ERROR_VERSION: the planar frame's struct_size is below 1.0's;
 *         ZIDIZAZ_ERROR_INVALID_ARGUMENT: as for zidizaz_filter_planar's frames and zidizaz_filter_yc's
 *             pixels; for zidizaz_yc_to_planar also planes that overlap each other;
 *         ZIDIZAZ_ERROR_FRAME_TOO_LARGE: a side beyond ZIDIZAZ_MAX_FRAME_SIDE, the largest a context takes;
 *         ZIDIZAZ_ERROR_OUT_OF_MEMORY: the conversion's tables, made on first use, did not fit;
 *         ZIDIZAZ_ERROR_INTERNAL. */
ZIDIZAZ_API zidizaz_status zidizaz_planar_to_yc(const zidizaz_planar_frame* source, zidizaz_yc_pixel* destination,
                                                int32_t stride);
ZIDIZAZ_API zidizaz_status zidizaz_yc_to_planar(const zidizaz_yc_pixel* source, int32_t stride,
                                                const zidizaz_planar_frame* destination);

#ifdef __cplusplus
}
#endif

#endif /* ZIDIZAZ_ZIDIZAZ_H */
