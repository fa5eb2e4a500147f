#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The speed table: zidizaz end to end against ffmpeg's deblocking filters, how
# it scales with threads and frame size, its peak memory, and the plug-in
# under Wine against the native engine, every figure a ratio of runs made in
# this one invocation (the machine may be shared: compare only within a run).
#
#   bench/speed_table.sh [FRAMES]     (default 240 frames of 1080p, a quarter as many of 4K)
# (240 frames, about ten seconds of film: in shorter runs the start of the
# command and of its threads, some 25 ms on 15 threads, weighs on the ratios
# more than it does on any real film)
#   ROUNDS=N    pairs of runs a ratio (default 5)
#   ZIDIZAZ_ISA=avx2    the command at another level than the best
#
# The clips are the bundled photograph scaled up, panned, coded as coarse
# MPEG-2 and decoded back to YUV4MPEG2, so every filter reads the same
# uncompressed frames with real texture and block artefacts. Every run reads
# the file and writes to a null sink. A ratio comes from pairs of runs made
# back to back, the order alternating from pair to pair (ROUNDS pairs,
# default 5), and the median of the pairs' ratios counts: the speed of a
# shared machine drifts from minute to minute, much less within a pair.
# Peak RSS is the largest of all runs. The table names the processor and
# the instruction-set level the command runs at.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
frames=${1:-240}
frames4k=$(( frames / 4 > 4 ? frames / 4 : 4 ))
work=$root/build/bench-speed
mkdir -p "$work"
threads=$(nproc)
jobs=${JOBS:-$threads}  # build jobs
rounds=${ROUNDS:-5}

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

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
level=$("$zidizaz" --version | sed -n 's/^instruction set: \([a-z0-9]*\).*/\1/p')
avx512=no
grep -qw avx512f /proc/cpuinfo && grep -qw avx512_vnni /proc/cpuinfo && avx512=yes

# run NAME: one run of command[NAME], output discarded; its wall time in
# `seconds`, and the largest peak RSS (kB) of NAME's runs in rss[NAME].
declare -A rss
seconds=0
run() {
  local name=$1
  eval /usr/bin/time -f '"%e %M"' -o "$work/time.log" "${command[$name]}" >/dev/null 2>"$work/run.err" || {
    echo "$name failed:" >&2
    cat "$work/run.err" >&2
    exit 1
  }
  local k
  read -r seconds k <"$work/time.log"
  rss[$name]=$(( k > ${rss[$name]:-0} ? k : ${rss[$name]:-0} ))
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Commands by name.
declare -A command
for t in 1 4 "$threads"; do
  command[z1080-t$t]="$zidizaz --quiet --threads $t $clip1080 -o -"
  command[z2160-t$t]="$zidizaz --quiet --threads $t $clip4k -o -"
done
command[z1080-t1-x$threads]="bash -c 'for i in \$(seq $threads); do $zidizaz --quiet --threads 1 $clip1080 -o - >/dev/null & done; wait'"
command[z0-t1]="$zidizaz --quiet --threads 1 --threshold 0 $clip1080 -o -"
command[z0-t$threads]="$zidizaz --quiet --threads $threads --threshold 0 $clip1080 -o -"
command[floor]="ffmpeg -hide_banner -loglevel error -nostdin -i $clip1080 -f yuv4mpegpipe -y /dev/null"
command[fspp-t1]="ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -filter_threads 1 -f yuv4mpegpipe -i $clip1080 -vf fspp=qp=20 -f null -"
for peer in pp=de deblock; do
  command[$peer]="ffmpeg -hide_banner -loglevel error -nostdin -f yuv4mpegpipe -i $clip1080 -vf $peer -f null -"
done

# pair RESULT A B: ROUNDS pairs of runs of A and B back to back, the order
# alternating; RESULT becomes the median of the ratios time(B) / time(A).
pair() {
  local -n result=$1
  local a=$2 b=$3 ratios=() ta tb round
  for round in $(seq "$rounds"); do
    if (( round % 2 )); then
      run "$a"; ta=$seconds; run "$b"; tb=$seconds
    else
      run "$b"; tb=$seconds; run "$a"; ta=$seconds
    fi
    ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.4f", b / (a > 0 ? a : 0.001) }')")
  done
  result=$(printf '%s\n' "${ratios[@]}" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
}

echo "measuring, $rounds pairs a ratio..." >&2
pair fsppRatio z1080-t1 fspp-t1                        # fspp's time / ours: our speed in fspp's
pair ppRatio "z1080-t$threads" pp=de
pair deblockRatio "z1080-t$threads" deblock
pair scaling "z1080-t$threads" z1080-t1                # t1 / tN
pair copies z1080-t1 "z1080-t1-x$threads"              # N runs at once / one run
pair floor1 floor z0-t1                                # ours / the pipe's floor
pair floorN floor "z0-t$threads"
pair cost4k1 z1080-t1 z2160-t1                         # 4K time / 1080p time
pair cost4k4 z1080-t4 z2160-t4
pair cost4kN "z1080-t$threads" "z2160-t$threads"

fastest=pp=de fastestRatio=$ppRatio
if awk -v a="$deblockRatio" -v b="$ppRatio" 'BEGIN { exit !(a < b) }'; then fastest=deblock fastestRatio=$deblockRatio; fi
ceiling=$(awk -v c="$copies" -v n="$threads" 'BEGIN { printf "%.2f", n / c }')
share=$(awk -v s="$scaling" -v c="$ceiling" 'BEGIN { printf "%.0f", 100 * s / c }')
perFrame() { awk -v r="$1" -v a="$frames" -v b="$frames4k" 'BEGIN { printf "%.2f", r * a / b }'; }
peak() {  # largest peak RSS in MB over the thread counts of one size
  local m=0 t
  for t in 1 4 "$threads"; do m=$(( ${rss[$1-t$t]:-0} > m ? ${rss[$1-t$t]:-0} : m )); done
  echo $(( m / 1024 ))
}
# The targets of the level in use (ZIDIZAZ_ISA=avx2 measures AVX2 on an AVX-512 machine).
if [ "$level" = avx512 ]; then oneTarget="≥ 1.5 ×" allTarget="≥ 2.0 ×"; else oneTarget="≥ 1.0 ×" allTarget="≥ 1.0 ×"; fi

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
echo "$cpu, $threads cores; AVX-512 with VNNI: $avx512; zidizaz runs at: $level"
echo "(each ratio the median of $rounds pairs of runs made back to back)"
echo
echo "| what | measured | target |"
echo "|---|---|---|"
echo "| \`zidizaz --threads 1\` ÷ ffmpeg \`fspp=qp=20\` on one thread, speed | $fsppRatio × | $oneTarget |"
echo "| \`zidizaz\` on $threads threads ÷ the fastest ffmpeg deblocker (\`$fastest\`; \`pp=de\` $ppRatio ×, \`deblock\` $deblockRatio ×), speed | $fastestRatio × | $allTarget |"
echo "| thread scaling, $threads threads ÷ 1 | $scaling × ($threads one-thread runs at once: $ceiling ×, so $share % of it) | ≥ 90 % |"
echo "| \`--threshold 0\` ÷ \`ffmpeg -i clip.y4m -f yuv4mpegpipe -y /dev/null\`, time | $floor1 × on 1 thread, $floorN × on $threads | ≤ 1.5 × |"
echo "| 4K ÷ 1080p, time a frame | $(perFrame "$cost4k1") × on 1 thread, $(perFrame "$cost4k4") × on 4, $(perFrame "$cost4kN") × on $threads | ≤ 4.2 × |"
echo "| peak RSS, 1, 4 or $threads threads | $(peak z1080) MB at 1080p, $(peak z2160) MB at 4K | ≤ 64 MB, ≤ 200 MB |"
echo "| the plug-in under Wine ÷ the native engine, one thread | $plugin | ≤ 1.1 × |"

if [ -x build/bench/bench/planar_frame_bench ]; then
  echo
  echo "The library's planar entry alone (no stream read or written), frame 0 of each clip:"
  for c in "$clip1080" "$clip4k"; do
    ZIDIZAZ_BENCH_CLIP=$c build/bench/bench/planar_frame_bench --benchmark_filter='BM_PlanarFrames?/|AtLevel/1/[1-9]' 2>/dev/null | grep '^BM_' || true
  done
fi
