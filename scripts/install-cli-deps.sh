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
apt_install_missing openssh-client rsync
# The package would start its own server on port 22, and at every boot; the
# test needs only the program. Where the package comes new, its service is
# kept from starting (policy-rc.d, which both init systems' helpers obey)
# and left disabled, as the machine was before it.
if ! dpkg-query -W -f='${Status}' openssh-server 2>/dev/null | grep -q "install ok installed"; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  policy=/usr/sbin/policy-rc.d
  made_policy=no
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee "$policy" >/dev/null
    "${as_root[@]}" chmod 755 "$policy"
    made_policy=yes
  fi
  status=0
  apt_install_missing openssh-server || status=$?
  [ "$made_policy" = no ] || "${as_root[@]}" rm -f "$policy"
  [ "$status" -eq 0 ] || exit "$status"
  if [ -d /run/systemd/system ]; then
    "${as_root[@]}" systemctl disable --quiet ssh.service ssh.socket 2>/dev/null || true
  fi
fi
