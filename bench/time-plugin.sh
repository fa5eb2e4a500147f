#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Times zidizaz.dll in a small Windows host under Wine: the 32-bit plug-in,
# one thread, 1080p, default settings, on the same real picture as
# bench/run-kernels.sh (made by it when missing), or frame 0 of CLIP.
#   bench/time-plugin.sh [FRAMES] [CLIP]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-30}
build=build/bench-plugin
clip=${2:-build/bench-kernels/blocky-1080p.y4m}
bash scripts/install-plugin-deps.sh
if [ ! -s "$clip" ]; then
  source scripts/apt-install.sh
  apt_install_missing ffmpeg
  mkdir -p "$(dirname "$clip")"
  ffmpeg -hide_banner -loglevel error -y -loop 1 -i samples/astronaut.png -frames:v 2 \
    -vf "scale=1920:1920,crop=1920:1080:0:300,format=yuv420p" -c:v mpeg2video -q:v 24 -g 12 "$clip.m2v"
  ffmpeg -hide_banner -loglevel error -y -i "$clip.m2v" -frames:v 1 -f yuv4mpegpipe -pix_fmt yuv420p "$clip"
fi
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null 2>&1
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target zidizaz_plugin >/dev/null
i686-w64-mingw32-g++-win32 -std=c++20 -O2 -msse2 -mfpmath=sse -ffp-contract=off -I. -static \
  bench/plugin_speed.cpp -o "$build/plugin_speed.exe"
# Wine maps the Unix root to drive Z:.
windows_path() { echo "Z:$(realpath "$1")" | tr / '\\'; }
ZIDIZAZ_WINEPREFIX=$PWD/$build/wineprefix cmake/wine-run.sh "$build/plugin_speed.exe" \
  "$(windows_path "$build/bin/zidizaz.dll")" "$(windows_path "$clip")" "$frames"
