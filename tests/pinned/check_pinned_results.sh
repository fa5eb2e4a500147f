#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Pinned results: the SHA-256 of the bundled clip filtered at three settings,
# through the C interface, the C++ interface and the command, at every
# instruction-set level. A change made to the reference and the fast code at
# once shows up here as a changed digest. The digests are of the filtered
# frames as raw I420 bytes, back to back (sha256sum of what the examples'
# filter_i420 writes).
#
# The clip is MPEG-2; ffmpeg decodes it bit-exactly (simple IDCT), and the
# decoded frames have a pinned digest of their own, so that a decoder that
# differs is named as the cause instead of the filter.
#   check_pinned_results.sh SOURCE_DIR ZIDIZAZ PINNED_FILTER_C PINNED_FILTER_CPP
set -euo pipefail
source_dir=$1
zidizaz=$2
filter_c=$3
filter_cpp=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

decoded_digest=5cfd4ae1eb83adeda896ec481b1fc223e0041e33d5cfa7d82fb159539f0f70ba
# name, strength, threshold, mode, high band, digest
settings=(
  "default   50  50 0 0 44b800b37a60293b5c536eecb12e258434edc5d058d4dfda5f152dbf3f350482"
  "strong   200 200 2 0 f90a1f5bd3583398e993426042f1ff5eae935b4dc57bf3b1601c294b1948111c"
  "high-band 50  50 0 1 8014a395d14d85ef287aceccae96823a517f496d103d402751a61b7c9ed374af"
)
width=448
height=336

ffmpeg -v error -flags +bitexact -idct simple -i "$source_dir/samples/astronaut-blocky.m2v" \
  -f rawvideo -pix_fmt yuv420p "$work/in.yuv"
digest=$(sha256sum <"$work/in.yuv" | cut -d' ' -f1)
if [ "$digest" != "$decoded_digest" ]; then
  echo "the decoded clip differs from the one the digests were made from (SHA-256 $digest, expected"
  echo "$decoded_digest): $(ffmpeg -version | head -1) decodes the MPEG-2 clip differently."
  echo "That is the decoder, not the filter; the filter's digests cannot be checked with it."
  exit 1
fi
ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s ${width}x$height -i "$work/in.yuv" -f yuv4mpegpipe "$work/in.y4m"

best=$("$zidizaz" --version | sed -n 's/^instruction set: \([a-z0-9]*\).*/\1/p')
failures=0
for setting in "${settings[@]}"; do
  read -r name strength threshold mode high_band expected <<<"$setting"
  for isa in reference sse2 avx2 avx512; do
    high_band_option=()
    [ "$high_band" = 1 ] && high_band_option=(--high-band)
    "$filter_c" $width $height "$strength" "$threshold" "$mode" "$high_band" $isa 1 <"$work/in.yuv" >"$work/c.yuv"
    "$filter_cpp" $width $height "$strength" "$threshold" "$mode" "$high_band" $isa 3 <"$work/in.yuv" >"$work/cpp.yuv"
    "$zidizaz" -q --isa $isa --threads 2 --strength "$strength" --threshold "$threshold" --mode "$mode" \
      "${high_band_option[@]}" "$work/in.y4m" -o "$work/command.y4m" 2>/dev/null
    ffmpeg -v error -y -i "$work/command.y4m" -f rawvideo -pix_fmt yuv420p "$work/command.yuv"
    for front in c cpp command; do
      got=$(sha256sum <"$work/$front.yuv" | cut -d' ' -f1)
      if [ "$got" != "$expected" ]; then
        echo "$name settings, $isa, $front: SHA-256 $got, pinned $expected"
        failures=$((failures + 1))
      fi
    done
  done
done
[ "$failures" -eq 0 ] || exit 1
echo "3 settings x 4 levels (this machine's best: $best) x C, C++ and the command: every digest as pinned"
