#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Peak resident memory of whole zidizaz runs at 1080p, 4K and 8K, on one
# thread and on every hardware thread, beside the figure the memory formula
# of `zidizaz --help` gives. Not part of the tests.
#
#   bench/peak-memory.sh [FRAMES]    (default 8 frames a stream, enough to fill every slot)
#
# The streams are the bundled photograph scaled to each size (4:2:0, 8-bit;
# one 4:4:4 16-bit 8K stream, the largest frame the command accepts), plus a
# stream header with no frame at all, which must cost next to nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
frames=${1:-8}
work=$root/build/bench-memory
mkdir -p "$work"

bash scripts/install-deps.sh
bash scripts/install-cli-deps.sh
source scripts/apt-install.sh
apt_install_missing time

echo "building zidizaz (Release)..." >&2
cmake -S . -B build/bench --toolchain cmake/clang.cmake -DCMAKE_BUILD_TYPE=Release -DZIDIZAZ_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" --target zidizaz_command >/dev/null
zidizaz=build/bench/cli/zidizaz

# stream NAME WIDTH HEIGHT PIX_FMT: the photograph at that size, $frames frames.
stream() {
  local file=$work/$1-$frames.y4m
  if [ ! -s "$file" ]; then
    echo "making $1 ($2x$3 $4, $frames frames)..." >&2
    ffmpeg -hide_banner -loglevel error -y -loop 1 -i samples/astronaut.png -frames:v "$frames" \
      -vf "scale=$2:$3,format=$4" -strict -1 -f yuv4mpegpipe "$file.tmp"
    mv "$file.tmp" "$file"
  fi
  echo "$file"
}

# The formula of --help (cli/run/run_memory.h), in MB: 2B + 3 frames as the
# stream stores them (B = 2 from 4 threads on, else 1), bands of R rows (16 x (H / (128 x T)), from 16 to 64) at 18
# bytes a pixel for T + 4 bands and 12 for T - 4 more from 5 threads on, plus
# about 8 MB. A stream without frames takes none of it.
estimate() {
  local width=$1 height=$2 payload=$3 threads=$4 frames_in=$5
  if [ "$frames_in" -eq 0 ]; then echo 8; return; fi
  local rows=$((height / (128 * threads)))
  [ "$rows" -lt 1 ] && rows=1
  [ "$rows" -gt 4 ] && rows=4
  awk -v w="$width" -v p="$payload" -v t="$threads" -v r=$((16 * rows)) 'BEGIN {
    e = t > 4 ? t - 4 : 0
    b = t >= 4 ? 2 : 1
    printf "%.0f", ((2 * b + 3) * p + 18 * r * w * (t + 4) + 12 * r * w * e + 8e6) / 1e6 }'
}

threads=$(nproc)
rows=()
# measure LABEL FILE WIDTH HEIGHT PAYLOAD FRAMES THREADS
measure() {
  local log=$work/time.log
  /usr/bin/time -f "%M" -o "$log" "$zidizaz" --quiet --threads "$7" "$2" -o /dev/null 2>"$work/err.log" || {
    cat "$work/err.log" >&2
    exit 1
  }
  rows+=("$1 $7 $(($(cat "$log") / 1000)) $(estimate "$3" "$4" "$5" "$7" "$6")")
  echo "  $1 on $7 threads done" >&2
}

for size in "1080p 1920 1080" "4K 3840 2160" "8K 7680 4320"; do
  read -r name width height <<<"$size"
  file=$(stream "$name-420" "$width" "$height" yuv420p)
  for t in 1 "$threads"; do measure "$name-420" "$file" "$width" "$height" $((width * height * 3 / 2)) "$frames" "$t"; done
done
file=$(stream "8192-444p16" 8192 8192 yuv444p16le)
measure "8192-444p16" "$file" 8192 8192 $((8192 * 8192 * 6)) "$frames" "$threads"
printf 'YUV4MPEG2 W8192 H8192 C444p16\n' >"$work/header-only.y4m"
measure "8192-header-only" "$work/header-only.y4m" 8192 8192 0 0 "$threads"

printf '\n%-18s %8s %16s %16s\n' "stream" "threads" "peak RSS (MB)" "formula (MB)"
for row in "${rows[@]}"; do
  read -r name t measured formula <<<"$row"
  printf '%-18s %8s %16s %16s\n' "$name" "$t" "$measured" "$formula"
done
