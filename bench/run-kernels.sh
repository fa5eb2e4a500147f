#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs the kernel benchmarks (reference against every instruction-set level)
# on a real 1080p picture with block artefacts: the bundled photograph scaled
# to 1920x1080 and coded as coarse MPEG-2, then decoded back.
#   bench/run-kernels.sh [benchmark options, e.g. --benchmark_filter=Output]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/apt-install.sh
apt_install_missing ffmpeg

work=build/bench-kernels
mkdir -p "$work"
clip=$work/blocky-1080p.y4m
if [ ! -s "$clip" ]; then
  ffmpeg -hide_banner -loglevel error -y -loop 1 -i samples/astronaut.png -frames:v 2 \
    -vf "scale=1920:1920,crop=1920:1080:0:300,format=yuv420p" -c:v mpeg2video -q:v 24 -g 12 "$work/blocky-1080p.m2v"
  ffmpeg -hide_banner -loglevel error -y -i "$work/blocky-1080p.m2v" -frames:v 1 -f yuv4mpegpipe -pix_fmt yuv420p "$clip"
fi
cmake -S . -B "$work/build" --toolchain cmake/clang.cmake -DCMAKE_BUILD_TYPE=Release -DZIDIZAZ_TESTS=OFF -DZIDIZAZ_CLI=OFF >/dev/null
cmake --build "$work/build" -j "$(nproc)" --target kernels_bench >/dev/null
ZIDIZAZ_BENCH_CLIP=$clip "$work/build/bench/kernels_bench" "$@"
