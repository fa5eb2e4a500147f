#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the zidizaz command, filters the bundled blocky sample clip (an
# MPEG-2 file) into a Matroska file, as a user filters a film, and writes a
# comparison PNG (source, filtered, difference, mask, high band) of one frame. Extra arguments are setting
# options for both, e.g. scripts/run-sample.sh --strength 100 --threshold 100
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-cli-deps.sh
echo "== building zidizaz (build/command)"
cmake --preset command >/dev/null
cmake --build --preset command -j "$(nproc)" >/dev/null
zidizaz=build/command/cli/zidizaz

sample=samples/astronaut-blocky.m2v
out="$(pwd)/out/sample"
mkdir -p "$out"

echo "== filtering $sample"
"$zidizaz" "$sample" "$@" -o "$out/astronaut-filtered.mkv"
"$zidizaz" snapshot "$sample" --frame 10 -o "$out/astronaut-compare.png" "$@"

echo
echo "filtered clip:   $out/astronaut-filtered.mkv"
echo "comparison PNG:  $out/astronaut-compare.png  (frame 10: source, filtered, difference, mask, high band)"
echo "play it with:    ffplay $out/astronaut-filtered.mkv"
echo "choose settings: $zidizaz tune $sample"
