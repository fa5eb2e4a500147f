/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * libgstzidizaz.so's registration with GStreamer: the plug-in descriptor that
 * GStreamer reads when it scans the file, and the one element it carries.
 */
#include <gst/gst.h>

#include "gstzidizaz.h"

#ifndef ZIDIZAZ_VERSION
#define ZIDIZAZ_VERSION "unknown"
#endif
/* The source package GST_PLUGIN_DEFINE names. */
#define PACKAGE "zidizaz"

static gboolean plugin_init(GstPlugin* plugin) { return gst_zidizaz_register(plugin); }

/* The descriptor's padding is zero-initialised on purpose. "BSD" is how
 * GStreamer names the BSD licences; gst-inspect-1.0 shows it. */
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zidizaz,
                  "Zidizaz: deblocking for low-bitrate and over-compressed video", plugin_init, ZIDIZAZ_VERSION,
                  "BSD", "Zidizaz", "the Zidizaz project")
