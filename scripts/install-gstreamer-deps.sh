#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs what the GStreamer element and its tests need, when missing: the
# GStreamer development files to build it, and the tools and plug-ins the
# tests run it with (gst-launch-1.0 and gst-inspect-1.0; videotestsrc,
# videoconvert, videoscale and playbin from -base; y4menc, mp4mux and
# matroskademux from -good; y4mdec and rawvideoparse from -bad; the MPEG-2,
# H.264 and AAC decoders from -libav and x264enc from -ugly for the README's
# pipelines on the sample and on a film with sound).
set -euo pipefail
source "$(dirname "$0")/apt-install.sh"
apt_install_missing pkg-config libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev \
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad \
  gstreamer1.0-libav gstreamer1.0-plugins-ugly
