#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# What the filter does to material of different kinds, for the advice in the
# README's "Choosing settings" and on the tuner's page: each picture given
# (the bundled photograph by default) becomes 25 frames of a window panning
# across it, coded as lightly and heavily blocked MPEG-2 and H.264, MJPEG and
# 10-bit H.264, decoded, and filtered by the command at a few settings. For
# each it prints the tuner's figures (the share of pixels smoothed, the
# blockiness of the source and of the filtered frame, as zidizaz snapshot
# shows them; the mean of five frames) and the PSNR and SSIM of the decoded
# and of the filtered frames against the uncompressed ones (ffmpeg's psnr and
# ssim filters, luma, over all frames), and what the frames cost to encode
# again: the size of a re-encode with libx264 at CRF 18 (preset medium), as
# the command writes a film, against that of the unfiltered frames.
#   bench/settings-effect.sh [PICTURE...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-cli-deps.sh
pictures=("$@")
[ ${#pictures[@]} -gt 0 ] || pictures=(samples/astronaut.png)

work=build/settings-effect
mkdir -p "$work"
cmake --preset command >/dev/null
cmake --build --preset command -j "${ZIDIZAZ_JOBS:-$(nproc)}" >/dev/null
zidizaz=build/command/cli/zidizaz
settings=("50 50" "100 80" "160 120" "200 200")
ffq() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# The mean over frames of one of the tuner's figures for a clip and setting.
figures() {  # CLIP STRENGTH THRESHOLD
  "$zidizaz" tune "$1" --no-open >"$work/tune.out" 2>&1 &
  local pid=$! url=""
  for _ in $(seq 100); do url=$(grep -o 'http://[^ ]*' "$work/tune.out" || true); [ -n "$url" ] && break; sleep 0.05; done
  local frame sum=""
  for frame in 4 8 12 16 20; do
    curl -s "${url}api/figures?frame=$frame&strength=$2&threshold=$3&mode=0"
    echo
  done >"$work/figures.json"
  kill -TERM "$pid"; wait "$pid" || true
  /usr/bin/python3 - "$work/figures.json" <<'PY'
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
mean = lambda key: sum(key(r) for r in rows) / len(rows)
print("%5.1f%%  %.3f -> %.3f" % (100 * mean(lambda r: r["smoothedShare"]),
      mean(lambda r: r["blockiness"]["source"]), mean(lambda r: r["blockiness"]["filtered"])), end="")
PY
}

# Luma PSNR and SSIM of a clip against the uncompressed one.
likeness() {  # CLIP ORIGINAL
  ffmpeg -nostdin -hide_banner -nostats -i "$1" -i "$2" -i "$2" -lavfi "[0:v]scale=out_range=tv,split[a][b];[a][1:v]psnr;[b][2:v]ssim" -f null - 2>&1 |
    /usr/bin/python3 -c '
import re, sys
text = sys.stdin.read()
psnr = re.search(r"PSNR y:([0-9.inf]+)", text).group(1)
ssim = re.search(r"SSIM Y:([0-9.]+)", text).group(1)
print("%6s dB  %s" % (psnr, ssim), end="")'
}

# The bytes of a CRF 18 re-encode of a clip.
reencoded() {  # CLIP
  ffq -i "$1" -c:v libx264 -crf 18 -preset medium "$work/reencoded.mkv"
  stat -c %s "$work/reencoded.mkv"
}

printf '%-28s %-9s %-22s %-24s %s\n' "material" "settings" "smoothed, blockiness" "PSNR, SSIM (luma)" "CRF 18 re-encode"
for picture in "${pictures[@]}"; do
  name=$(basename "${picture%.*}")
  original=$work/$name.y4m
  # A 448x336 window panning across the picture (scaled to 768 wide first).
  ffq -loop 1 -i "$picture" -frames:v 25 -vf "scale=768:-2,crop=448:336:x='trunc(n*4)':y='trunc(n*2)',format=yuv420p" \
    -f yuv4mpegpipe "$original"
  ffq -i "$original" -pix_fmt yuv420p10le -strict -1 -f yuv4mpegpipe "$work/$name-10bit.y4m"
  while read -r kind source options; do
    clip=$work/$name-$kind
    # shellcheck disable=SC2086
    ffq -i "$work/$source" $options "$clip.mkv"
    ffq -i "$clip.mkv" -strict -1 -f yuv4mpegpipe "$clip.y4m"
    unfiltered=$(reencoded "$clip.y4m")
    printf '%-28s %-9s %-22s %s  %s\n' "$name $kind" "decoded" "" "$(likeness "$clip.y4m" "$work/$source")" \
      "$unfiltered bytes"
    for setting in "${settings[@]}"; do
      read -r strength threshold <<<"$setting"
      "$zidizaz" -q --strength "$strength" --threshold "$threshold" "$clip.y4m" -o "$clip-filtered.y4m"
      printf '%-28s %-9s %-22s %s  %s\n' "" "$strength/$threshold" "$(figures "$clip.y4m" "$strength" "$threshold")" \
        "$(likeness "$clip-filtered.y4m" "$work/$source")" \
        "$(awk -v a="$(reencoded "$clip-filtered.y4m")" -v b="$unfiltered" 'BEGIN { printf "%.2f x the size", a / b }')"
    done
  done <<LIST
mpeg2-light $name.y4m -c:v mpeg2video -q:v 4 -g 12
mpeg2-heavy $name.y4m -c:v mpeg2video -q:v 31 -qmin 31 -g 12
h264-light $name.y4m -c:v libx264 -crf 23 -g 12
h264-heavy $name.y4m -c:v libx264 -crf 42 -g 12
h264-heavy-nodeblock $name.y4m -c:v libx264 -crf 42 -g 12 -x264-params no-deblock=1
mjpeg $name.y4m -c:v mjpeg -q:v 12 -pix_fmt yuvj420p
h264-10bit $name-10bit.y4m -c:v libx264 -crf 40 -g 12 -pix_fmt yuv420p10le
LIST
done
