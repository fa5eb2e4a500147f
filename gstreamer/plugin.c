/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * libgstzidizaz.so: the plug-in that carries the zidizaz element.
 */
#include <gst/gst.h>

#include "gstzidizaz.h"

#ifndef ZIDIZAZ_VERSION
#define ZIDIZAZ_VERSION "unknown"
#endif
/* The source package GST_PLUGIN_DEFINE names. */
#define PACKAGE "zidizaz"

static gboolean plugin_init(GstPlugin* plugin) { return gst_zidizaz_register(plugin); }

/* The descriptor's padding is zero-initialised on purpose. */
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zidizaz,
                  "Zidizaz: deblocking for low-bitrate and over-compressed video", plugin_init, ZIDIZAZ_VERSION,
                  GST_LICENSE_UNKNOWN, "Zidizaz", "the Zidizaz project")
