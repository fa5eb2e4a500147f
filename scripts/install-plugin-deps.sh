#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs, when missing, what the Windows plug-in and its tests need: the
# MinGW-w64 cross toolchain for 32-bit Windows, Wine with its 32-bit half to
# run the test host, ffmpeg to decode the sample clip into test frames, and
# python3-pefile to read the DLL's version resource.
set -euo pipefail
source "$(dirname "$0")/apt-install.sh"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "enabling the i386 architecture for Wine's 32-bit half"
  "${sudo[@]}" dpkg --add-architecture i386
fi
apt_install_missing cmake make g++ g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 ffmpeg python3-pefile
