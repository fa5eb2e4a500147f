#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The job a user runs: a film decoded, filtered, encoded and muxed with its
# sound, `zidizaz film.mkv -o out.mkv`, beside ffmpeg doing the same job with
# no filter and with its own deblockers, and beside the encoder alone on our
# filtered frames (the job cannot take less than that). Every figure is a
# ratio of runs made in this one invocation (the machine may be shared:
# compare only within a run), with the CPU-seconds of each job beside its
# time.
#
#   bench/film_job.sh [FRAMES]     (default 240 frames of 1080p, about ten seconds of film)
#   ROUNDS=N    pairs of runs a ratio (default 5)
#   PRESETS="medium veryfast"    the encoder's presets measured
#   ZIDIZAZ_ISA=avx2    the command at another level than the best
#
# The film is the bundled photograph scaled up, panned and coded as coarse
# MPEG-2 with AC-3 sound in Matroska: every job reads it and writes H.264
# (libx264, CRF 18) with the sound copied into Matroska. A ratio comes from
# pairs of runs made back to back, the order alternating from pair to pair,
# and the median of the pairs' ratios counts. The table names the processor
# and the instruction-set level the command runs at.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
frames=${1:-240}
work=$root/build/bench-film
mkdir -p "$work"
threads=$(nproc)
jobs=${JOBS:-$threads}
rounds=${ROUNDS:-5}
presets=${PRESETS:-medium veryfast}

bash scripts/install-deps.sh
bash scripts/install-cli-deps.sh
source scripts/apt-install.sh
apt_install_missing time ffmpeg

echo "building zidizaz (Release)..." >&2
cmake -S . -B build/bench --toolchain cmake/clang.cmake -DCMAKE_BUILD_TYPE=Release -DZIDIZAZ_TESTS=OFF >/dev/null
cmake --build build/bench -j "$jobs" --target zidizaz_command zidizaz_media >/dev/null
zidizaz=$root/build/bench/cli/zidizaz
[ -x "$zidizaz" ] || { echo "zidizaz not built under build/bench" >&2; exit 1; }

film=$work/film-$frames.mkv
if [ ! -s "$film" ]; then
  echo "making the film ($frames frames)..." >&2
  ffmpeg -hide_banner -loglevel error -y -loop 1 -i samples/astronaut.png -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -filter_complex "[0:v]scale=2400:-2,crop=1920:1080:'min(t*60,iw-1920)':'min(t*30,ih-1080)',format=yuv420p[v]" \
    -map "[v]" -map 1:a -frames:v "$frames" -r 25 -c:v mpeg2video -q:v 24 -g 12 -c:a ac3 -shortest "$film.tmp.mkv"
  mv "$film.tmp.mkv" "$film"
fi
# Our filtered frames, for the encoder alone.
filtered=$work/filtered-$frames.y4m
[ -s "$filtered" ] || "$zidizaz" -q "$film" -o "$filtered"

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
level=$("$zidizaz" --version | sed -n 's/^instruction set: \([a-z0-9]*\).*/\1/p')

# run NAME: one run of command[NAME], output discarded; its wall time in
# `seconds` and its CPU-seconds (user + system) in `cpuSeconds`.
seconds=0 cpuSeconds=0
declare -A command
run() {
  eval /usr/bin/time -f '"%e %U %S"' -o "$work/time.log" "${command[$1]}" >/dev/null 2>"$work/run.err" || {
    echo "$1 failed:" >&2
    cat "$work/run.err" >&2
    exit 1
  }
  local user system
  read -r seconds user system <"$work/time.log"
  cpuSeconds=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
}
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# pair A B: ROUNDS pairs of runs of A and B back to back, the order
# alternating; `ratio` becomes the median of time(A) / time(B), and
# cpu[A], cpu[B], time[A], time[B] the medians of each one's figures.
declare -A cpu time
ratio=0
pair() {
  local a=$1 b=$2 ratios=() ta tb ca cb round
  local -a tas=() tbs=() cas=() cbs=()
  for round in $(seq "$rounds"); do
    if (( round % 2 )); then
      run "$a"; ta=$seconds ca=$cpuSeconds; run "$b"; tb=$seconds cb=$cpuSeconds
    else
      run "$b"; tb=$seconds cb=$cpuSeconds; run "$a"; ta=$seconds ca=$cpuSeconds
    fi
    ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.4f", a / (b > 0 ? b : 0.001) }')")
    tas+=("$ta") tbs+=("$tb") cas+=("$ca") cbs+=("$cb")
  done
  ratio=$(printf '%s\n' "${ratios[@]}" | median)
  time[$a]=$(printf '%s\n' "${tas[@]}" | median) time[$b]=$(printf '%s\n' "${tbs[@]}" | median)
  cpu[$a]=$(printf '%s\n' "${cas[@]}" | median) cpu[$b]=$(printf '%s\n' "${cbs[@]}" | median)
}

ffmpegJob() {  # PRESET [FILTER]
  echo "ffmpeg -hide_banner -loglevel error -nostdin -y -i $film ${2:+-vf $2} -c:v libx264 -crf 18 -preset $1 -c:a copy $work/ffmpeg.mkv"
}
command[filter]="$zidizaz -q $film -o - --format yuv4mpegpipe"
command[filter-t1]="$zidizaz -q --threads 1 $film -o - --format yuv4mpegpipe"
for preset in $presets; do
  command[zidizaz-$preset]="$zidizaz -q $film --encoder-preset $preset -o $work/zidizaz.mkv"
  command[plain-$preset]=$(ffmpegJob "$preset")
  command[deblock-$preset]=$(ffmpegJob "$preset" deblock)
  command[pp-$preset]=$(ffmpegJob "$preset" pp=de)
  command[encoder-$preset]="ffmpeg -hide_banner -loglevel error -nostdin -y -i $filtered -i $film -map 0:v -map 1:a -c:v libx264 -crf 18 -preset $preset -c:a copy $work/encoder.mkv"
done

echo "measuring, $rounds pairs a ratio..." >&2
pair filter filter-t1
filterRatio=$ratio
declare -A plainRatio deblockRatio ppRatio encoderRatio
for preset in $presets; do
  pair "zidizaz-$preset" "plain-$preset"; plainRatio[$preset]=$ratio
  pair "zidizaz-$preset" "deblock-$preset"; deblockRatio[$preset]=$ratio
  pair "zidizaz-$preset" "pp-$preset"; ppRatio[$preset]=$ratio
  pair "encoder-$preset" "plain-$preset"; encoderRatio[$preset]=$ratio
done

echo
echo "$cpu, $threads cores; zidizaz runs at: $level; $frames frames of 1080p MPEG-2 with AC-3 into H.264 (libx264 CRF 18) with the sound copied"
echo "(each ratio the median of $rounds pairs of runs made back to back; times and CPU-seconds the medians of the runs)"
echo
echo "| preset | zidizaz ÷ ffmpeg, no filter | ÷ ffmpeg \`-vf deblock\` | ÷ ffmpeg \`-vf pp=de\` | the encoder alone on our frames ÷ ffmpeg, no filter | zidizaz: time, CPU-s | encoder alone on our frames: time, CPU-s | ffmpeg, no filter: time, CPU-s |"
echo "|---|---|---|---|---|---|---|---|"
for preset in $presets; do
  echo "| $preset | ${plainRatio[$preset]} × | ${deblockRatio[$preset]} × | ${ppRatio[$preset]} × | ${encoderRatio[$preset]} × | ${time[zidizaz-$preset]} s, ${cpu[zidizaz-$preset]} | ${time[encoder-$preset]} s, ${cpu[encoder-$preset]} | ${time[plain-$preset]} s, ${cpu[plain-$preset]} |"
done
echo
echo "The filter alone (the film decoded and filtered into YUV4MPEG2): ${time[filter]} s and ${cpu[filter]} CPU-seconds on $threads threads, ${time[filter-t1]} s and ${cpu[filter-t1]} CPU-seconds on one ($filterRatio × the time of one)."
