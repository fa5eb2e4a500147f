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
 *   for each frame: zidizaz_filter_planar(context, &source, &destination, &settings);
 *   zidizaz_context_destroy(context);
 *
 * Every function that can fail returns a zidizaz_status; on failure
 * zidizaz_last_error() describes what was wrong. Nothing aborts and nothing
 * prints. A context is used by one call at a time; different contexts are
 * independent of each other.
 */
#ifndef ZIDIZAZ_ZIDIZAZ_H
#define ZIDIZAZ_ZIDIZAZ_H

#include <stddef.h>
#include <stdint.h>

#if defined(ZIDIZAZ_STATIC) || !defined(__GNUC__)
#define ZIDIZAZ_API
#else
#define ZIDIZAZ_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface: the major number changes when a program
 * built against an older header could break, the minor one when something
 * is added. */
#define ZIDIZAZ_API_VERSION_MAJOR 1
#define ZIDIZAZ_API_VERSION_MINOR 0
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
 * its own header) and the library's release, e.g. "0.2.0". */
ZIDIZAZ_API unsigned zidizaz_api_version(void);
ZIDIZAZ_API const char* zidizaz_version_string(void);

typedef enum zidizaz_status {
    ZIDIZAZ_OK = 0,
    ZIDIZAZ_ERROR_NULL_POINTER = -1,     /* a required pointer was NULL */
    ZIDIZAZ_ERROR_INVALID_ARGUMENT = -2, /* a size, stride, layout, bit depth or level that makes no sense */
    ZIDIZAZ_ERROR_FRAME_TOO_LARGE = -3,  /* a frame beyond what the context holds: see zidizaz_context_reserve */
    ZIDIZAZ_ERROR_OUT_OF_MEMORY = -4,
    ZIDIZAZ_ERROR_THREADS = -5,          /* the threads asked for could not be started */
    ZIDIZAZ_ERROR_VERSION = -6           /* a struct from a newer header than the library's */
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
/* The name of a status, e.g. "invalid argument". */
ZIDIZAZ_API const char* zidizaz_status_name(zidizaz_status status);

/* Instruction-set levels. Every level gives the same bits; they differ only
 * in speed. REFERENCE is the plain code that describes the algorithm, for
 * people who check results. A level the machine lacks runs as the best one
 * it has below it. */
typedef enum zidizaz_isa {
    ZIDIZAZ_ISA_BEST = 0,
    ZIDIZAZ_ISA_REFERENCE = 1,
    ZIDIZAZ_ISA_SSE2 = 2,
    ZIDIZAZ_ISA_AVX2 = 3
} zidizaz_isa;

/* The level ZIDIZAZ_ISA_BEST runs at on this machine. */
ZIDIZAZ_API zidizaz_isa zidizaz_best_isa(void);
/* "best", "reference", "sse2", "avx2"; NULL for a value that is none of them. */
ZIDIZAZ_API const char* zidizaz_isa_name(zidizaz_isa isa);
/* The level of a name zidizaz_isa_name gives; ZIDIZAZ_ERROR_INVALID_ARGUMENT otherwise. */
ZIDIZAZ_API zidizaz_status zidizaz_isa_from_name(const char* name, zidizaz_isa* isa);

/* The controls, on the engine's working scale: luma 0..4096 spans the whole
 * luma range, so one 8-bit code of limited-range luma is 4096 / 219 = 18.7
 * working units (a threshold of 50 is about 2.7 codes). Every 32-bit value
 * is accepted; the ranges below are those of the host editor's sliders. */
typedef struct zidizaz_settings {
    int32_t strength;       /* -1..200, default 50: how far the mean luma along a smoothing run may drift from the pixel */
    int32_t threshold;      /* -1..200, default 50: only pixels whose luma residual is below this are smoothed */
    int32_t mode;           /* 0..2, default 0: 0 all eight directions, 1 the diagonals only, 2 rows and columns only */
    int32_t show_high_band; /* exactly 1: output the residual amplified tenfold instead; default 0 */
} zidizaz_settings;

ZIDIZAZ_API void zidizaz_default_settings(zidizaz_settings* settings);
/* Nonzero when these settings give every frame back unchanged (no high-band
 * view and a threshold of 0 or less), so that a caller can skip the call. */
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
    ZIDIZAZ_CHROMA_MONO = 3 /* luma only */
} zidizaz_chroma;

typedef enum zidizaz_range {
    ZIDIZAZ_RANGE_LIMITED = 0, /* 8-bit luma 16..235 and chroma 16..240, scaled up for more bits */
    ZIDIZAZ_RANGE_FULL = 1     /* 0 .. 2^bits - 1 */
} zidizaz_range;

/* A frame of planar samples as the caller has it. Samples of 8 bits or less
 * are bytes; above 8 bits they are 16-bit words in the machine's byte order,
 * their code in the low bits. Subsampled chroma planes measure
 * ceil(width / 2) (4:2:0, 4:2:2) by ceil(height / 2) (4:2:0) samples.
 *
 * Samples come in as luma = round((Y - 16k) * 4096 / (219k)) and
 * chroma = round((C - 128k) * 4096 / (224k)), k = 2^(bits - 8), in limited
 * range, luma = round(Y * 4096 / (2^bits - 1)) and
 * chroma = round((C - 2^(bits-1)) * 4096 / (2^bits - 1)) in full range,
 * halves away from zero; a chroma sample is repeated over the pixels it
 * covers. Out, the same rounding, clamped to the codes of the bit depth;
 * a chroma sample becomes the mean of its pixels, rounded once. Up to 12
 * bits, a threshold of 0 gives the input back byte for byte.
 *
 * sample_step lets a plane interleave: for NV12, data[2] = data[1] + 1 and
 * sample_step[1] = sample_step[2] = 2. */
typedef struct zidizaz_planar_frame {
    int32_t width;
    int32_t height;
    zidizaz_chroma chroma;
    int32_t bit_depth;         /* 8..16 */
    zidizaz_range range;
    void* data[3];             /* Y, Cb, Cr; Cb and Cr are not read for MONO */
    ptrdiff_t stride[3];       /* bytes from one row of the plane to the next */
    ptrdiff_t sample_step[3];  /* bytes from one sample to the next in a row; 0: the sample size */
} zidizaz_planar_frame;

typedef struct zidizaz_context zidizaz_context;

typedef struct zidizaz_context_options {
    uint32_t struct_size; /* sizeof(zidizaz_context_options), set by zidizaz_default_context_options */
    int32_t max_width;    /* the largest frame the context will filter (default 1920 x 1088) */
    int32_t max_height;
    int32_t threads;      /* 0 (the default): all cores; 1: only the calling thread */
    zidizaz_isa isa;      /* default ZIDIZAZ_ISA_BEST */
} zidizaz_context_options;

ZIDIZAZ_API void zidizaz_default_context_options(zidizaz_context_options* options);

/* A context owns the work memory for frames up to max_width x max_height and
 * the threads; nothing is allocated per frame. */
ZIDIZAZ_API zidizaz_status zidizaz_context_create(const zidizaz_context_options* options,
                                                  zidizaz_context** context);
ZIDIZAZ_API void zidizaz_context_destroy(zidizaz_context* context); /* NULL is ignored */
/* Grows (never shrinks) the context so that it holds width x height frames. */
ZIDIZAZ_API zidizaz_status zidizaz_context_reserve(zidizaz_context* context, int32_t width, int32_t height);
/* The level the context's kernels run at (never BEST) and its thread count;
 * for a NULL context ZIDIZAZ_ISA_BEST and 0. */
ZIDIZAZ_API zidizaz_isa zidizaz_context_isa(const zidizaz_context* context);
ZIDIZAZ_API int32_t zidizaz_context_threads(const zidizaz_context* context);

/* Filters a frame of YcPixel, the plug-in's format: writes every pixel of the
 * width x height area of destination and nothing else. stride is in pixels
 * and shared by both buffers, which must not overlap. */
ZIDIZAZ_API zidizaz_status zidizaz_filter_yc(zidizaz_context* context, const zidizaz_yc_pixel* source,
                                             zidizaz_yc_pixel* destination, int32_t width, int32_t height,
                                             int32_t stride, const zidizaz_settings* settings);

/* Filters a planar frame into another of the same width, height, chroma
 * layout, bit depth and range (its strides may differ). The two must not
 * overlap. */
ZIDIZAZ_API zidizaz_status zidizaz_filter_planar(zidizaz_context* context, const zidizaz_planar_frame* source,
                                                 const zidizaz_planar_frame* destination,
                                                 const zidizaz_settings* settings);

/* The conversions zidizaz_filter_planar makes, on their own (one thread):
 * planar samples into a width x height YcPixel frame of the given stride, and
 * back. */
ZIDIZAZ_API zidizaz_status zidizaz_planar_to_yc(const zidizaz_planar_frame* source, zidizaz_yc_pixel* destination,
                                                int32_t stride);
ZIDIZAZ_API zidizaz_status zidizaz_yc_to_planar(const zidizaz_yc_pixel* source, int32_t stride,
                                                const zidizaz_planar_frame* destination);

#ifdef __cplusplus
}
#endif

#endif /* ZIDIZAZ_ZIDIZAZ_H */
