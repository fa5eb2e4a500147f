#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the zidizaz command, filters the bundled blocky sample clip through
# an ffmpeg pipe, and writes the filtered clip and a comparison PNG
# (source, filtered, difference, mask, high band) of one frame. Extra arguments are setting
# options for both, e.g. scripts/run-sample.sh --strength 100 --threshold 100
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-cli-deps.sh
echo "== building zidizaz (build/sample)"
cmake -S . -B build/sample -DCMAKE_BUILD_TYPE=Release -DZIDIZAZ_TESTS=OFF -DZIDIZAZ_BENCH=OFF >/dev/null
cmake --build build/sample -j "$(nproc)" --target zidizaz_command >/dev/null
zidizaz=build/sample/cli/zidizaz

sample=samples/astronaut-blocky.m2v
out="$(pwd)/out/sample"
mkdir -p "$out"

echo "== filtering $sample"
# The decoded source, kept for comparison and for the snapshot.
ffmpeg -v error -y -i "$sample" -f yuv4mpegpipe "$out/astronaut-source.y4m"
ffmpeg -v error -i "$sample" -f yuv4mpegpipe - | "$zidizaz" "$@" -o "$out/astronaut-filtered.y4m"
"$zidizaz" snapshot "$out/astronaut-source.y4m" --frame 10 -o "$out/astronaut-compare.png" "$@"

echo
echo "filtered clip:   $out/astronaut-filtered.y4m"
echo "source clip:     $out/astronaut-source.y4m"
echo "comparison PNG:  $out/astronaut-compare.png  (frame 10: source, filtered, difference, mask, high band)"
echo "play them with:  ffplay $out/astronaut-filtered.y4m"
echo "choose settings: $zidizaz tune $out/astronaut-source.y4m"
