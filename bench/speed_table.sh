#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The speed table: zidizaz end to end against ffmpeg's deblocking filters, how
# it scales with threads and frame size, its peak memory, and the plug-in
# under Wine against the native engine, every figure a ratio of runs made in
# this one invocation (the machine may be shared: compare only within a run).
#
#   bench/speed_table.sh [FRAMES]     (default 120 frames of 1080p, a quarter as many of 4K)
#
# The clips are the bundled photograph scaled up, panned, coded as coarse
# MPEG-2 and decoded back to YUV4MPEG2, so every filter reads the same
# uncompressed frames with real texture and block artefacts. Every run reads
# the file and writes to a null sink; each is made three times, interleaved
# with the others, and the fastest of the three counts. Peak RSS is the
# largest of the three.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
frames=${1:-120}
frames4k=$(( frames / 4 > 4 ? frames / 4 : 4 ))
work=$root/build/bench-speed
mkdir -p "$work"
threads=$(nproc)
jobs=${JOBS:-$threads}  # build jobs

bash scripts/install-deps.sh
for installer in scripts/install-cli-deps.sh; do [ -f "$installer" ] && bash "$installer"; done
source scripts/apt-install.sh
apt_install_missing time ffmpeg

echo "building zidizaz and the kernel benchmarks (Release)..." >&2
cmake -S . -B build/bench --toolchain cmake/clang.cmake -DCMAKE_BUILD_TYPE=Release -DZIDIZAZ_TESTS=OFF >/dev/null
cmake --build build/bench -j "$jobs" --target zidizaz_command >/dev/null
cmake --build build/bench -j "$jobs" --target kernels_bench planar_frame_bench >/dev/null 2>&1 || true
zidizaz=build/bench/cli/zidizaz
[ -x "$zidizaz" ] || { echo "zidizaz not built under build/bench" >&2; exit 1; }

# clip NAME WIDTH HEIGHT FRAMES: the panned, coarsely coded photograph.
clip() {
  local path=$work/$1.y4m
  if [ ! -s "$path" ]; then
    echo "making $1 ($4 frames)..." >&2
    ffmpeg -hide_banner -loglevel error -y -loop 1 -i samples/astronaut.png \
      -vf "scale=$(( $2 * 5 / 4 )):-2,crop=$2:$3:'min(t*$(( $2 / 32 )),iw-$2)':'min(t*$(( $3 / 36 )),ih-$3)',format=yuv420p" \
      -frames:v "$4" -r 25 -c:v mpeg2video -q:v 24 -g 12 "$work/$1.m2v"
    ffmpeg -hide_banner -loglevel error -y -i "$work/$1.m2v" -f yuv4mpegpipe -pix_fmt yuv420p "$path.tmp"
    mv "$path.tmp" "$path"
  fi
  echo "$path"
}
clip1080=$(clip "photo-1080p-$frames" 1920 1080 "$frames")
clip4k=$(clip "photo-2160p-$frames4k" 3840 2160 "$frames4k")

# measure NAME COMMAND...: one run, output discarded; keeps the fastest wall
# time and the largest peak RSS (kB) of NAME's runs.
declare -A seconds rss
names=()
measure() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time.log" "$@" >/dev/null 2>"$work/run.err" || {
    echo "$name failed:" >&2
    cat "$work/run.err" >&2
    exit 1
  }
  local s k
  read -r s k <"$work/time.log"
  if [ -z "${seconds[$name]:-}" ]; then
    names+=("$name")
    seconds[$name]=$s
    rss[$name]=$k
  else
    seconds[$name]=$(awk -v a="${seconds[$name]}" -v b="$s" 'BEGIN { print (b < a ? b : a) }')
    rss[$name]=$(( k > rss[$name] ? k : rss[$name] ))
  fi
}

ffmpeg_run() {
  local name=$1 filter=$2
  shift 2
  measure "$name" ffmpeg -hide_banner -loglevel error -nostdin "$@" -f yuv4mpegpipe -i "$clip1080" -vf "$filter" -f null -
}

peers="deblock pp=de fspp=qp=20 spp=qp=20 pp7=qp=20"
for round in 1 2 3; do
  echo "round $round of 3..." >&2
  for t in 1 4 "$threads"; do
    measure "zidizaz-1080p-t$t" "$zidizaz" --quiet --threads "$t" "$clip1080" -o -
    measure "zidizaz-2160p-t$t" "$zidizaz" --quiet --threads "$t" "$clip4k" -o -
  done
  # The machine's own ceiling for thread scaling: as many one-thread runs at once as there are cores.
  measure "zidizaz-1080p-t1-x$threads" bash -c \
    "for i in \$(seq $threads); do '$zidizaz' --quiet --threads 1 '$clip1080' -o - >/dev/null & done; wait"
  ffmpeg_run "ffmpeg-fspp=qp=20-t1" "fspp=qp=20" -threads 1 -filter_threads 1
  for peer in $peers; do ffmpeg_run "ffmpeg-$peer" "$peer"; done
done

fps() { awk -v s="${seconds[$1]}" -v f="$2" 'BEGIN { printf "%.1f", f / (s > 0 ? s : 0.001) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo
printf '%-28s %10s %14s\n' "run" "frames/s" "peak RSS (MB)"
for name in "${names[@]}"; do
  n=$frames
  [[ $name == *2160p* ]] && n=$frames4k
  [[ $name == *-x$threads ]] && n=$(( frames * threads ))
  printf '%-28s %10s %14s\n' "$name" "$(fps "$name" "$n")" "$(( rss[$name] / 1024 ))"
done

z1=$(fps zidizaz-1080p-t1 "$frames")
zn=$(fps "zidizaz-1080p-t$threads" "$frames")
fspp1=$(fps "ffmpeg-fspp=qp=20-t1" "$frames")
fastest="" fastestFps=0
for peer in $peers; do
  f=$(fps "ffmpeg-$peer" "$frames")
  if awk -v a="$f" -v b="$fastestFps" 'BEGIN { exit !(a > b) }'; then fastest=$peer fastestFps=$f; fi
done
cost4k() {  # time per 4K frame / time per 1080p frame at $1 threads
  awk -v a="${seconds[zidizaz-2160p-t$1]}" -v b="${seconds[zidizaz-1080p-t$1]}" -v fa="$frames4k" -v fb="$frames" \
    'BEGIN { printf "%.2f", (a / fa) / (b / fb) }'
}
peak() {  # largest peak RSS in MB over the thread counts of one size
  local m=0
  for t in 1 4 "$threads"; do m=$(( rss[zidizaz-$1-t$t] > m ? rss[zidizaz-$1-t$t] : m )); done
  echo $(( m / 1024 ))
}

plugin="not measured (needs Wine and the MinGW cross compiler)"
if command -v wine >/dev/null && command -v i686-w64-mingw32-g++-win32 >/dev/null && [ -x build/bench/bench/kernels_bench ]; then
  echo "timing the plug-in under Wine and the native engine on frame 0..." >&2
  dll=$(bash bench/time-plugin.sh 10 "$clip1080" 2>/dev/null | sed -n 's/.*: \([0-9.]*\) ms\/frame.*/\1/p' || true)
  # The fastest of five repetitions, as the Wine host takes the best of five runs.
  native=$(ZIDIZAZ_BENCH_CLIP=$clip1080 build/bench/bench/kernels_bench --benchmark_filter='BM_FilterFrame/[12]/' \
    --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /BM_FilterFrame/ && $1 !~ /_(mean|median|stddev|cv)/ && $3 > 0 { if (m == "" || $3 < m) m = $3 } END { if (m != "") printf "%.2f", m }' || true)
  if [ -n "$dll" ] && [ -n "$native" ]; then
    plugin="$(ratio "$dll" "$native") × ($dll ms against $native ms a frame)"
  fi
fi

echo
echo "| what | measured in this run | target |"
echo "|---|---|---|"
echo "| \`zidizaz --threads 1\` ÷ ffmpeg \`fspp=qp=20\` on one thread | $(ratio "$z1" "$fspp1") × ($z1 against $fspp1 frames/s) | ≥ 1.0 × |"
echo "| \`zidizaz\` on $threads threads ÷ the fastest ffmpeg deblocker (\`$fastest\`) | $(ratio "$zn" "$fastestFps") × ($zn against $fastestFps frames/s) | ≥ 1.0 × |"
copies=$(awk -v a="${seconds[zidizaz-1080p-t1]}" -v b="${seconds[zidizaz-1080p-t1-x$threads]}" -v n="$threads" \
  'BEGIN { printf "%.2f", n * a / b }')
echo "| thread scaling, $threads threads ÷ 1 | $(ratio "$zn" "$z1") × ($threads one-thread runs at once: $copies ×) | ≥ 8 × |"
echo "| 4K ÷ 1080p, time a frame | $(cost4k 1) × on 1 thread, $(cost4k "$threads") × on $threads | ≤ 4.2 × |"
echo "| peak RSS, 1, 4 or $threads threads | $(peak 1080p) MB at 1080p, $(peak 2160p) MB at 4K | ≤ 64 MB, ≤ 200 MB |"
echo "| the plug-in under Wine ÷ the native engine, one thread | $plugin | ≤ 1.1 × |"

if [ -x build/bench/bench/planar_frame_bench ]; then
  echo
  echo "The library's planar entry alone (no stream read or written), frame 0 of each clip:"
  for c in "$clip1080" "$clip4k"; do
    ZIDIZAZ_BENCH_CLIP=$c build/bench/bench/planar_frame_bench 2>/dev/null | grep '^BM_' || true
  done
fi
