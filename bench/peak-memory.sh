#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Peak resident memory of whole zidizaz runs at 1080p, 4K and 8K, on one
# thread and on every hardware thread, beside the figure the memory formula
# of `zidizaz --help` gives. Not part of the tests.
#
#   bench/peak-memory.sh [FRAMES]    (default 8 frames a stream, enough to fill every slot)
#
# The streams are the bundled photograph scaled to each size (4:2:0, 8-bit;
# one 4:4:4 16-bit 8K stream, the largest frame the command accepts), a
# stream header with no frame at all, which costs only the program itself,
# and raw YcPixel frames at 1080p (--raw-yc).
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

# The formula of --help (cli/base/run_memory.h), in MB: 2B + 3 frames as the
# stream stores them (B = 2 from 4 threads on, else 1), bands of R rows (16 x (H / (128 x T)), from 16 to 64) at 18
# bytes a pixel for T + 4 bands and 12 for T - 4 more from 5 threads on, plus
# about 36 MB for the program (with a video file, the shared libraries
# FFmpeg's bring, resident before the first frame, and the threads' stacks;
# the YUV4MPEG2 streams measured here load none of FFmpeg's libraries and
# stay below). A stream without frames takes at most that.
estimate() {
  local width=$1 height=$2 payload=$3 threads=$4 frames_in=$5
  if [ "$frames_in" -eq 0 ]; then echo 36; return; fi
  local rows=$((height / (128 * threads)))
  [ "$rows" -lt 1 ] && rows=1
  [ "$rows" -gt 4 ] && rows=4
  awk -v w="$width" -v p="$payload" -v t="$threads" -v r=$((16 * rows)) 'BEGIN {
    e = t > 4 ? t - 4 : 0
    b = t >= 4 ? 2 : 1
    printf "%.0f", ((2 * b + 3) * p + 18 * r * w * (t + 4) + 12 * r * w * e + 36e6) / 1e6 }'
}

# With --raw-yc: L x 36 x W x H + 18 x W x H + 36 MB, L = 2 from 8 threads on.
estimate_raw() {
  local pixels=$(($1 * $2)) lanes=1
  [ "$3" -ge 8 ] && lanes=2
  awk -v p="$pixels" -v l="$lanes" 'BEGIN { printf "%.0f", (l * 36 * p + 18 * p + 36e6) / 1e6 }'
}

threads=$(nproc)
rows=()
# peak LABEL THREADS FORMULA ARGUMENTS...: one run, its peak beside the formula.
peak() {
  local label=$1 t=$2 formula=$3 log=$work/time.log
  shift 3
  /usr/bin/time -f "%M" -o "$log" "$zidizaz" --quiet --threads "$t" "$@" -o /dev/null 2>"$work/err.log" || {
    cat "$work/err.log" >&2
    exit 1
  }
  rows+=("$label $t $(($(cat "$log") / 1000)) $formula")
  echo "  $label on $t threads done" >&2
}
# measure LABEL FILE WIDTH HEIGHT PAYLOAD FRAMES THREADS
measure() {
  peak "$1" "$7" "$(estimate "$3" "$4" "$5" "$7" "$6")" "$2"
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
# Raw YcPixel frames (any bytes are valid ones) take the whole-frame passes.
raw=$work/1080p-raw-$frames.yc
[ -s "$raw" ] || head -c $((1920 * 1080 * 6 * frames)) /dev/urandom >"$raw"
for t in 1 "$threads"; do peak "1080p-raw-yc" "$t" "$(estimate_raw 1920 1080 "$t")" --raw-yc 1920x1080 "$raw"; done

printf '\n%-18s %8s %16s %16s\n' "stream" "threads" "peak RSS (MB)" "formula (MB)"
for row in "${rows[@]}"; do
  read -r name t measured formula <<<"$row"
  printf '%-18s %8s %16s %16s\n' "$name" "$t" "$measured" "$formula"
done
