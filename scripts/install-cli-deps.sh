#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs what the zidizaz command, its sample run and its tests need, when
# missing: the build tools, libpng for the snapshot PNG, cpp-httplib for the
# tuner's web server, FFmpeg's libraries, through which the command reads and
# writes video files (and converts the sound it encodes anew), and ffmpeg itself, which the sample run and the
# end-to-end tests make their clips with and read the results back by;
# OpenSSH's server and client and rsync (which GNU parallel sends files
# with), for the test of the README's recipes over ssh, which starts
# servers of its own on this machine (the package's service is neither
# needed nor used).
set -euo pipefail
source "$(dirname "$0")/apt-install.sh"
apt_install_missing cmake g++ make pkg-config libpng-dev libcpp-httplib-dev ffmpeg \
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
apt_install_missing openssh-server openssh-client rsync
