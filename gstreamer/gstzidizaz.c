/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The zidizaz element. Frames are filtered by zidizaz_filter_planar straight
 * from the mapped GstVideoFrames: their plane pointers, strides and pixel
 * strides describe the layout, so padded rows and NV12's interleaved chroma
 * need no copy. The library context, which owns the work frames and the
 * threads, is made for the negotiated size at caps time and reused for every
 * frame; nothing is allocated per frame.
 *
 * Threading: properties are set from any thread under the object lock; the
 * streaming thread takes one copy of them at the start of each frame, so a
 * change (from g_object_set or a GstController binding) applies from the next
 * frame on and never in the middle of one. The context is touched only by the
 * streaming thread (set_info, transform_frame, stop).
 */
#include "gstzidizaz.h"

#include <gst/video/video.h>

GST_DEBUG_CATEGORY_STATIC(gst_zidizaz_debug);
#define GST_CAT_DEFAULT gst_zidizaz_debug

/* The controls' ranges and the thread limit are the library's vocabulary
 * (zidizaz.h), shared with the command and the plug-in's sliders; the
 * defaults come from zidizaz_default_settings and
 * zidizaz_default_context_options. */

enum {
    PROP_0,
    PROP_STRENGTH,
    PROP_THRESHOLD,
    PROP_MODE,
    PROP_HIGH_BAND,
    PROP_THREADS,
    PROP_ISA,
};

/* The formats the library's planar entry takes as they are. Above 8 bits a
 * sample is a little-endian 16-bit word, and the library reads words in the
 * machine's byte order: those formats are offered only where the two agree. */
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
#define DEEP_FORMATS ", I420_10LE, I422_10LE, Y444_10LE, I420_12LE, I422_12LE, Y444_12LE, GRAY16_LE"
#else
#define DEEP_FORMATS ""
#endif
#define ZIDIZAZ_CAPS GST_VIDEO_CAPS_MAKE("{ I420, YV12, NV12, Y42B, Y41B, Y444, GRAY8" DEEP_FORMATS " }")

/* What the library needs to know of a negotiated format. */
typedef struct {
    zidizaz_chroma chroma;
    int32_t bit_depth;
    zidizaz_range range;
} FrameLayout;

struct _GstZidizaz {
    GstVideoFilter parent;

    /* Property values, under the object lock. */
    zidizaz_settings settings;
    gint threads;
    zidizaz_isa isa;

    /* Streaming thread only. */
    FrameLayout layout;
    zidizaz_context* context;
    gint context_width;
    gint context_height;
    gint context_threads;
    zidizaz_isa context_isa;
};

G_DEFINE_TYPE(GstZidizaz, gst_zidizaz, GST_TYPE_VIDEO_FILTER)

GType gst_zidizaz_isa_get_type(void) {
    static GType type = 0;
    static const GEnumValue values[] = {
        {ZIDIZAZ_ISA_BEST, "The fastest level this processor has", "best"},
        {ZIDIZAZ_ISA_AVX512, "AVX-512 with VNNI (or the best level below it that the processor has)", "avx512"},
        {ZIDIZAZ_ISA_AVX2, "AVX2 (or the best level below it that the processor has)", "avx2"},
        {ZIDIZAZ_ISA_SSE2, "SSE2", "sse2"},
        {ZIDIZAZ_ISA_REFERENCE, "The plain reference code, one pixel at a time", "reference"},
        {0, NULL, NULL},
    };
    if (g_once_init_enter(&type)) {
        GType registered = g_enum_register_static("GstZidizazIsa", values);
        g_once_init_leave(&type, registered);
    }
    return type;
}

/* Settings that give every frame back unchanged put the element in
 * passthrough: the input buffer goes downstream as it is, nothing is mapped
 * or copied. Decided when a setting changes and again before every frame, so
 * that two threads setting properties at once cannot leave it stale. */
static void update_passthrough(GstZidizaz* self) {
    GstBaseTransform* transform = GST_BASE_TRANSFORM(self);
    GST_OBJECT_LOCK(self);
    const gboolean identity = zidizaz_settings_are_identity(&self->settings) != 0;
    GST_OBJECT_UNLOCK(self);
    if (gst_base_transform_is_passthrough(transform) == identity) return;
    gst_base_transform_set_passthrough(transform, identity);
    /* Filtering needs output buffers and passthrough none: the allocation is
     * decided again before the next buffer. */
    gst_base_transform_reconfigure_src(transform);
}

static void gst_zidizaz_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstZidizaz* self = GST_ZIDIZAZ(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_STRENGTH:
            self->settings.strength = g_value_get_int(value);
            break;
        case PROP_THRESHOLD:
            self->settings.threshold = g_value_get_int(value);
            break;
        case PROP_MODE:
            self->settings.mode = g_value_get_int(value);
            break;
        case PROP_HIGH_BAND:
            self->settings.show_high_band = g_value_get_boolean(value) ? 1 : 0;
            break;
        case PROP_THREADS:
            self->threads = g_value_get_int(value);
            break;
        case PROP_ISA:
            self->isa = (zidizaz_isa)g_value_get_enum(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(self);
    if (id != PROP_THREADS && id != PROP_ISA) update_passthrough(self);
}

static void gst_zidizaz_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstZidizaz* self = GST_ZIDIZAZ(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_STRENGTH:
            g_value_set_int(value, self->settings.strength);
            break;
        case PROP_THRESHOLD:
            g_value_set_int(value, self->settings.threshold);
            break;
        case PROP_MODE:
            g_value_set_int(value, self->settings.mode);
            break;
        case PROP_HIGH_BAND:
            g_value_set_boolean(value, self->settings.show_high_band == 1);
            break;
        case PROP_THREADS:
            g_value_set_int(value, self->threads);
            break;
        case PROP_ISA:
            g_value_set_enum(value, self->isa);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(self);
}

static void destroy_context(GstZidizaz* self) {
    zidizaz_context_destroy(self->context);
    self->context = NULL;
}

/* A context for width x height frames with these threads and level; the one
 * there is kept when it already is that. A new size makes a new context, so
 * that the work frames always fit the stream (smaller ones too). */
static gboolean ensure_context(GstZidizaz* self, gint width, gint height, gint threads, zidizaz_isa isa) {
    if (self->context != NULL && self->context_width == width && self->context_height == height &&
        self->context_threads == threads && self->context_isa == isa) {
        return TRUE;
    }
    destroy_context(self);
    zidizaz_context_options options;
    zidizaz_default_context_options(&options);
    options.max_width = width;
    options.max_height = height;
    options.threads = threads;
    options.isa = isa;
    const zidizaz_status status = zidizaz_context_create(&options, &self->context);
    if (status != ZIDIZAZ_OK) {
        self->context = NULL;
        GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("Could not prepare the filter for %dx%d frames.", width, height),
                          ("%s: %s", zidizaz_status_name(status), zidizaz_last_error()));
        return FALSE;
    }
    self->context_width = width;
    self->context_height = height;
    self->context_threads = threads;
    self->context_isa = isa;
    GST_DEBUG_OBJECT(self, "context for %dx%d, %d threads, level %s", width, height,
                     zidizaz_context_threads(self->context), zidizaz_isa_name(zidizaz_context_isa(self->context)));
    return TRUE;
}

static FrameLayout layout_of(const GstVideoInfo* info) {
    const GstVideoFormatInfo* format = info->finfo;
    FrameLayout layout;
    if (GST_VIDEO_FORMAT_INFO_IS_GRAY(format)) {
        layout.chroma = ZIDIZAZ_CHROMA_MONO;
    } else if (GST_VIDEO_FORMAT_INFO_W_SUB(format, 1) == 0) {
        layout.chroma = ZIDIZAZ_CHROMA_444;
    } else if (GST_VIDEO_FORMAT_INFO_W_SUB(format, 1) == 2) {
        layout.chroma = ZIDIZAZ_CHROMA_411; /* Y41B: a quarter of the width, full height */
    } else if (GST_VIDEO_FORMAT_INFO_H_SUB(format, 1) == 0) {
        layout.chroma = ZIDIZAZ_CHROMA_422;
    } else {
        layout.chroma = ZIDIZAZ_CHROMA_420;
    }
    layout.bit_depth = (int32_t)GST_VIDEO_FORMAT_INFO_DEPTH(format, 0);
    /* Like the command's XCOLORRANGE: full range only when the caps say so,
     * limited for 16-235 and for an unknown range. */
    layout.range = info->colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255 ? ZIDIZAZ_RANGE_FULL : ZIDIZAZ_RANGE_LIMITED;
    return layout;
}

static gboolean gst_zidizaz_set_info(GstVideoFilter* filter, GstCaps* incaps, GstVideoInfo* in_info,
                                     GstCaps* outcaps, GstVideoInfo* out_info) {
    (void)incaps;
    (void)outcaps;
    (void)out_info;
    GstZidizaz* self = GST_ZIDIZAZ(filter);
    GST_OBJECT_LOCK(self);
    const gint threads = self->threads;
    const zidizaz_isa isa = self->isa;
    GST_OBJECT_UNLOCK(self);
    self->layout = layout_of(in_info);
    return ensure_context(self, GST_VIDEO_INFO_WIDTH(in_info), GST_VIDEO_INFO_HEIGHT(in_info), threads, isa);
}

/* The library's view of a mapped frame: GStreamer's plane pointers, row
 * strides and pixel strides per component, whatever the plane order. */
static zidizaz_planar_frame describe_frame(const FrameLayout* layout, GstVideoFrame* frame) {
    static const int components[3] = {GST_VIDEO_COMP_Y, GST_VIDEO_COMP_U, GST_VIDEO_COMP_V};
    zidizaz_planar_frame planar;
    zidizaz_default_planar_frame(&planar);
    planar.width = GST_VIDEO_FRAME_WIDTH(frame);
    planar.height = GST_VIDEO_FRAME_HEIGHT(frame);
    planar.chroma = layout->chroma;
    planar.bit_depth = layout->bit_depth;
    planar.range = layout->range;
    const int count = layout->chroma == ZIDIZAZ_CHROMA_MONO ? 1 : 3;
    for (int i = 0; i < count; ++i) {
        planar.data[i] = GST_VIDEO_FRAME_COMP_DATA(frame, components[i]);
        planar.stride[i] = GST_VIDEO_FRAME_COMP_STRIDE(frame, components[i]);
        planar.sample_step[i] = GST_VIDEO_FRAME_COMP_PSTRIDE(frame, components[i]);
    }
    return planar;
}

static GstFlowReturn gst_zidizaz_transform_frame(GstVideoFilter* filter, GstVideoFrame* in_frame,
                                                 GstVideoFrame* out_frame) {
    GstZidizaz* self = GST_ZIDIZAZ(filter);
    GST_OBJECT_LOCK(self);
    const zidizaz_settings settings = self->settings;
    const gint threads = self->threads;
    const zidizaz_isa isa = self->isa;
    GST_OBJECT_UNLOCK(self);

    /* threads or isa changed while playing: a new context from this frame on. */
    if (!ensure_context(self, GST_VIDEO_FRAME_WIDTH(in_frame), GST_VIDEO_FRAME_HEIGHT(in_frame), threads, isa)) {
        return GST_FLOW_ERROR;
    }
    const zidizaz_planar_frame source = describe_frame(&self->layout, in_frame);
    const zidizaz_planar_frame destination = describe_frame(&self->layout, out_frame);
    const zidizaz_status status = zidizaz_filter_planar(self->context, &source, &destination, &settings);
    if (status != ZIDIZAZ_OK) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Could not filter a %dx%d frame.", source.width, source.height),
                          ("%s: %s", zidizaz_status_name(status), zidizaz_last_error()));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

/* Controlled properties take their values for the frame's stream time before
 * the frame is filtered (and before passthrough is decided for it). */
static void gst_zidizaz_before_transform(GstBaseTransform* transform, GstBuffer* buffer) {
    const GstClockTime stream_time =
        gst_segment_to_stream_time(&transform->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (GST_CLOCK_TIME_IS_VALID(stream_time)) gst_object_sync_values(GST_OBJECT(transform), stream_time);
    update_passthrough(GST_ZIDIZAZ(transform));
}

static gboolean gst_zidizaz_stop(GstBaseTransform* transform) {
    destroy_context(GST_ZIDIZAZ(transform));
    return TRUE;
}

static void gst_zidizaz_finalize(GObject* object) {
    destroy_context(GST_ZIDIZAZ(object));
    G_OBJECT_CLASS(gst_zidizaz_parent_class)->finalize(object);
}

static void gst_zidizaz_class_init(GstZidizazClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* transform_class = GST_BASE_TRANSFORM_CLASS(klass);
    GstVideoFilterClass* filter_class = GST_VIDEO_FILTER_CLASS(klass);

    object_class->set_property = gst_zidizaz_set_property;
    object_class->get_property = gst_zidizaz_get_property;
    object_class->finalize = gst_zidizaz_finalize;

    zidizaz_context_options context_defaults;
    zidizaz_default_context_options(&context_defaults);
    const GParamFlags control = (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                              GST_PARAM_MUTABLE_PLAYING | GST_PARAM_CONTROLLABLE);
    const GParamFlags setup = (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
    /* The controls as the library describes them: their names, ranges,
     * defaults and what they do (the blurb), the same in every front end. */
    const zidizaz_control* strength = zidizaz_control_at(ZIDIZAZ_CONTROL_STRENGTH);
    const zidizaz_control* threshold = zidizaz_control_at(ZIDIZAZ_CONTROL_THRESHOLD);
    const zidizaz_control* mode = zidizaz_control_at(ZIDIZAZ_CONTROL_MODE);
    const zidizaz_control* high_band = zidizaz_control_at(ZIDIZAZ_CONTROL_HIGH_BAND);
    g_object_class_install_property(
        object_class, PROP_STRENGTH,
        g_param_spec_int(strength->name, "Strength", strength->help, strength->minimum, strength->maximum,
                         strength->default_value, control));
    g_object_class_install_property(
        object_class, PROP_THRESHOLD,
        g_param_spec_int(threshold->name, "Threshold", threshold->help, threshold->minimum, threshold->maximum,
                         threshold->default_value, control));
    g_object_class_install_property(
        object_class, PROP_MODE,
        g_param_spec_int(mode->name, "Mode", mode->help, mode->minimum, mode->maximum, mode->default_value, control));
    g_object_class_install_property(
        object_class, PROP_HIGH_BAND,
        g_param_spec_boolean(high_band->name, "High band", high_band->help, high_band->default_value == 1, control));
    g_object_class_install_property(
        object_class, PROP_THREADS,
        g_param_spec_int("threads", "Threads",
                         "Threads to filter each frame on, 0 for one per core; the output is the same for any "
                         "number",
                         0, ZIDIZAZ_MAX_THREADS, context_defaults.threads, setup));
    g_object_class_install_property(
        object_class, PROP_ISA,
        g_param_spec_enum("isa", "Instruction set",
                          "Which of the filter's code paths runs; every one gives the same output, they differ "
                          "only in speed",
                          GST_TYPE_ZIDIZAZ_ISA, context_defaults.isa, setup));

    gst_element_class_set_static_metadata(
        element_class, "Zidizaz deblocking filter", "Filter/Effect/Video",
        "Removes block artefacts from decoded low-bitrate and over-compressed video: pixels close to a low-band "
        "picture of the frame are smoothed along up to eight directions, the others pass untouched",
        "The Zidizaz developers");
    GstCaps* caps = gst_caps_from_string(ZIDIZAZ_CAPS);
    gst_element_class_add_pad_template(element_class, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_element_class_add_pad_template(element_class, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);

    transform_class->before_transform = gst_zidizaz_before_transform;
    transform_class->stop = gst_zidizaz_stop;
    /* Output buffers are new ones: the library writes every byte of the
     * frame and reads its source while it does. */
    transform_class->passthrough_on_same_caps = FALSE;
    filter_class->set_info = gst_zidizaz_set_info;
    filter_class->transform_frame = gst_zidizaz_transform_frame;

    gst_type_mark_as_plugin_api(GST_TYPE_ZIDIZAZ_ISA, (GstPluginAPIFlags)0);
    GST_DEBUG_CATEGORY_INIT(gst_zidizaz_debug, "zidizaz", 0, "Zidizaz deblocking filter");
}

static void gst_zidizaz_init(GstZidizaz* self) {
    zidizaz_context_options context_defaults;
    zidizaz_default_context_options(&context_defaults);
    zidizaz_default_settings(&self->settings);
    self->threads = context_defaults.threads;
    self->isa = context_defaults.isa;
    self->context = NULL;
}

gboolean gst_zidizaz_register(GstPlugin* plugin) {
    return gst_element_register(plugin, "zidizaz", GST_RANK_NONE, GST_TYPE_ZIDIZAZ);
}
