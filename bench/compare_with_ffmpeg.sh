#!/usr/bin/env bash
# Times zidizaz against ffmpeg's deblocking filters on one 1080p clip with
# visible blocking, in one run on this machine, and prints frames/s, the ratio
# to each ffmpeg filter and peak memory as a table.
#
#   bench/compare_with_ffmpeg.sh [FRAMES]     (default 120 frames)
#
# The clip is made from the bundled sample picture: scaled to 1920x1080,
# panned, encoded with mpeg2video at a high quantiser and decoded back to
# YUV4MPEG2, so every filter reads the same uncompressed, blocky frames.
# Figures are wall-clock times of whole runs (reading, filtering, writing to
# a null sink); repeat runs vary by a few percent.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
frames=${1:-120}
work=$root/build/bench-compare
mkdir -p "$work"

bash scripts/install-deps.sh
for installer in scripts/install-cli-deps.sh; do [ -f "$installer" ] && bash "$installer"; done
source scripts/apt-install.sh
apt_install_missing time

echo "building zidizaz (Release)..." >&2
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DZIDIZAZ_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" --target zidizaz >/dev/null
zidizaz=$(find build/bench -type f -name zidizaz -perm -u+x | head -n 1)
[ -x "$zidizaz" ] || { echo "zidizaz binary not found under build/bench" >&2; exit 1; }

picture=$root/samples/astronaut.png
clip=$work/blocky-1080p-$frames.y4m
if [ ! -s "$clip" ]; then
  echo "making the 1080p clip ($frames frames)..." >&2
  # Scale the picture up, pan across it, then code it coarsely.
  ffmpeg -hide_banner -loglevel error -y -loop 1 -i "$picture" \
    -vf "scale=2400:-2,crop=1920:1080:'min(t*60,iw-1920)':'min(t*30,ih-1080)',format=yuv420p" \
    -frames:v "$frames" -r 25 -c:v mpeg2video -q:v 24 -g 12 "$work/blocky-1080p.m2v"
  ffmpeg -hide_banner -loglevel error -y -i "$work/blocky-1080p.m2v" -f yuv4mpegpipe -pix_fmt yuv420p "$clip.tmp"
  mv "$clip.tmp" "$clip"
fi

# run NAME COMMAND...: wall seconds and peak RSS of one run, output discarded.
results=()
run() {
  local name=$1
  shift
  local log=$work/time.log
  /usr/bin/time -f "%e %M" -o "$log" "$@" >/dev/null 2>"$work/$name.err" || {
    echo "$name failed:" >&2
    cat "$work/$name.err" >&2
    exit 1
  }
  local seconds kilobytes
  read -r seconds kilobytes <"$log"
  results+=("$name $seconds $kilobytes")
  echo "  $name: ${seconds}s" >&2
}

threads=$(nproc)
echo "timing (each filter over the same $frames frames)..." >&2
run "zidizaz-1-thread" "$zidizaz" --quiet --threads 1 "$clip" -o -
run "zidizaz-$threads-threads" "$zidizaz" --quiet --threads "$threads" "$clip" -o -
ffmpeg_filter() {
  run "ffmpeg-$1" ffmpeg -hide_banner -loglevel error -nostdin -f yuv4mpegpipe -i "$clip" -vf "$2" -f null -
}
ffmpeg_filter deblock "deblock"
ffmpeg_filter fspp "fspp=qp=10"
ffmpeg_filter spp "spp=qp=10"
ffmpeg_filter pp7 "pp7=qp=10"
ffmpeg_filter pp-de "pp=de"
run "ffmpeg-copy-only" ffmpeg -hide_banner -loglevel error -nostdin -f yuv4mpegpipe -i "$clip" -f null -

# The table: frames/s, how many times faster the multi-threaded zidizaz run is
# than each entry, and peak resident memory.
best=$(printf '%s\n' "${results[@]}" | awk -v t="zidizaz-$threads-threads" '$1 == t { print $2 }')
printf '\n%-24s %10s %12s %14s\n' "run ($frames frames, 1080p)" "frames/s" "zidizaz-N x" "peak RSS (MB)"
for row in "${results[@]}"; do
  read -r name seconds kilobytes <<<"$row"
  awk -v n="$name" -v s="$seconds" -v k="$kilobytes" -v f="$frames" -v b="$best" \
    'BEGIN { if (s <= 0) s = 0.001; printf "%-24s %10.1f %12.2f %14.1f\n", n, f / s, s / b, k / 1024 }'
done
