#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Remakes samples/: the photograph and the blocky clip made from it. Needs the
# Debian packages python3-skimage (which ships the photograph) and ffmpeg.
# The clip is 25 frames of a 448x336 window panning across the photograph,
# encoded as MPEG-2 at the coarsest quantiser so that its blocks show.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-install.sh
apt_install_missing python3-skimage ffmpeg

photo=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
cp "$photo" samples/astronaut.png
ffmpeg -v error -y -loop 1 -framerate 25 -i samples/astronaut.png -frames:v 25 \
  -vf "crop=448:336:x='trunc(n*64/24)':y='trunc(n*176/24)',format=yuv420p" \
  -c:v mpeg2video -q:v 31 -qmin 31 -g 12 -bf 2 -flags +bitexact samples/astronaut-blocky.m2v
ls -l samples/astronaut.png samples/astronaut-blocky.m2v
