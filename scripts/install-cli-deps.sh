#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs what the zidizaz command, its sample run and its tests need, when
# missing: the build tools, libpng for the snapshot PNG, cpp-httplib for the
# tuner's web server, and ffmpeg, which the sample run and the end-to-end
# tests pipe video through.
set -euo pipefail
source "$(dirname "$0")/apt-install.sh"
apt_install_missing cmake g++ make pkg-config libpng-dev libcpp-httplib-dev ffmpeg
