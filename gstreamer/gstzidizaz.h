/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The zidizaz element: the deblocking filter as a GstVideoFilter, over the
 * library's public interface only. Planar YUV and grey at 8, 10, 12 and 16
 * bits and NV12 in, the same format out, the same bytes as the zidizaz
 * command for the same frames and settings.
 */
#ifndef GST_ZIDIZAZ_H
#define GST_ZIDIZAZ_H

#include <gst/gst.h>
#include <gst/video/gstvideofilter.h>

#include "zidizaz/zidizaz.h"

G_BEGIN_DECLS

#define GST_TYPE_ZIDIZAZ (gst_zidizaz_get_type())
G_DECLARE_FINAL_TYPE(GstZidizaz, gst_zidizaz, GST, ZIDIZAZ, GstVideoFilter)

/* The instruction-set levels of the "isa" property. */
#define GST_TYPE_ZIDIZAZ_ISA (gst_zidizaz_isa_get_type())
GType gst_zidizaz_isa_get_type(void);

/* Registers the element with a plug-in (from its plugin_init). */
gboolean gst_zidizaz_register(GstPlugin* plugin);

G_END_DECLS

#endif /* GST_ZIDIZAZ_H */
