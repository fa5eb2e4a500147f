#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The README's recipe for a folder of films on all cores, as it stands there:
#   parallel zidizaz -q --threads 1 {} -o clean/{/.}.mkv ::: films/*
# on films made here (of several kinds, names with spaces among them), with
# GNU parallel running one film a core; each output's frames must be byte for
# byte those of a single run of the command on that film (on one thread too:
# libx264's bits depend on its threads).
#   check_parallel_batch.sh ZIDIZAZ
set -euo pipefail
zidizaz=$(realpath "$1")
command -v parallel >/dev/null || { echo "GNU parallel is missing (scripts/install-release-deps.sh installs it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir films clean single bin
ln -s "$zidizaz" bin/zidizaz
export PATH=$work/bin:$PATH

# Different pictures, sizes and formats, so that a mixed-up output shows.
ffmpeg -v error -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 6 -f yuv4mpegpipe "films/test card.y4m"
ffmpeg -v error -f lavfi -i smptehdbars=size=192x108:rate=25 -frames:v 4 -pix_fmt yuv422p -f yuv4mpegpipe films/bars.y4m
ffmpeg -v error -f lavfi -i mandelbrot=size=128x96:rate=25 -frames:v 5 -pix_fmt yuv420p -f yuv4mpegpipe "films/deep zoom.y4m"
ffmpeg -v error -f lavfi -i testsrc=size=160x90:rate=25 -frames:v 3 -pix_fmt gray -strict -1 -f yuv4mpegpipe films/grey.y4m
ffmpeg -v error -f lavfi -i testsrc2=size=128x72:rate=25 -frames:v 5 -c:v mpeg2video -q:v 20 "films/old film.mpg"

parallel zidizaz -q --threads 1 {} -o clean/{/.}.mkv ::: films/*

# The decoded frames, as a digest; a container's own bytes (a segment's
# random identifier) differ from run to run.
frames() { ffmpeg -v error -i "$1" -map 0:v -f rawvideo - | sha256sum | cut -d' ' -f1; }
count=0
for film in films/*; do
  name=${film#films/}
  name=${name%.*}.mkv
  zidizaz -q --threads 1 "$film" -o "single/$name"
  [ "$(frames "clean/$name")" = "$(frames "single/$name")" ] || { echo "FAILED: clean/$name differs from a single run"; exit 1; }
  count=$((count + 1))
done
[ "$(ls clean | wc -l)" -eq 5 ] || { echo "FAILED: clean/ holds $(ls clean | wc -l) files, expected 5"; exit 1; }
echo "GNU parallel: $count films filtered at once, each byte for byte as a single run"
