#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Times the tuner's answer to a change of a control on a 1080p frame, on one
# thread and on all cores, in this process and through HTTP on loopback: the
# bundled photograph scaled to 1920x1080, coded as coarse MPEG-2 (two frames)
# and decoded back.
#   bench/time-tune.sh [benchmark options]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/install-cli-deps.sh

work=build/bench-tune
mkdir -p "$work"
clip=$work/blocky-1080p.y4m
if [ ! -s "$clip" ]; then
  ffmpeg -hide_banner -loglevel error -y -loop 1 -i samples/astronaut.png -frames:v 2 \
    -vf "scale=1920:1920,crop=1920:1080:0:300,format=yuv420p" -c:v mpeg2video -q:v 24 -g 12 "$work/blocky-1080p.m2v"
  ffmpeg -hide_banner -loglevel error -y -i "$work/blocky-1080p.m2v" -f yuv4mpegpipe -pix_fmt yuv420p "$clip"
fi
cmake -S . -B "$work/build" --toolchain cmake/clang.cmake -DCMAKE_BUILD_TYPE=Release -DZIDIZAZ_TESTS=OFF >/dev/null
cmake --build "$work/build" -j 8 --target tune_latency_bench >/dev/null
ZIDIZAZ_BENCH_CLIP=$clip "$work/build/bench/tune_latency_bench" "$@"
