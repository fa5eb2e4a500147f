#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Writes the fuzz targets' seed inputs into DIR/<target>/: small YUV4MPEG2
# streams made by ffmpeg in every pixel format the command reads (odd sizes,
# interlaced, full range), a few damaged ones, raw YcPixel frames, and
# command lines. The command target reads its options from an input's last
# byte, so each stream is given to it with several.
#
#   tests/fuzz/make-seed-corpus.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir/y4m_reader_fuzz" "$dir/command_fuzz" "$dir/options_fuzz" "$dir/levels_fuzz" "$dir/media_reader_fuzz" "$dir/tune_request_fuzz"
streams=$(mktemp -d)
trap 'rm -rf "$streams"' EXIT

# stream NAME SIZE PIX_FMT [ffmpeg output options...]
stream() {
  local name=$1 size=$2 format=$3
  shift 3
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v 2 \
    -pix_fmt "$format" "$@" -strict -1 -f yuv4mpegpipe "$streams/$name.y4m"
}
for format in yuv420p yuv422p yuv444p gray yuv420p10le yuv422p10le yuv444p12le gray10le gray12le yuv420p16le; do
  stream "$format" 8x6 "$format"
done
stream odd 7x5 yuv420p
stream interlaced 8x6 yuv420p -vf setfield=tff -field_order tt
stream full-range 8x6 yuvj420p
stream full-range-10 8x6 yuv420p10le -color_range pc

# Damaged and unusual streams, from a good one.
good=$streams/yuv420p.y4m
head -c -7 "$good" >"$streams/truncated.y4m"
{ head -n 1 "$good"; printf 'FRAME Ixyz\n'; tail -c 72 "$good"; } >"$streams/frame-parameters.y4m"
sed 's/^\(YUV4MPEG2.*\)$/\1\r/' "$good" | head -c 200 >"$streams/crlf.y4m"
printf 'YUV4MPEG2 W8 H6 C420jpeg XCOLORRANGE=FULL\nFRAME\n' >"$streams/header-and-cut.y4m"
printf 'YUV4MPEG2 W8192 H8192 C444p16\n' >"$streams/header-only-large.y4m"

for file in "$streams"/*.y4m; do
  name=$(basename "$file" .y4m)
  cp "$file" "$dir/y4m_reader_fuzz/$name"
  # Last byte: bit 0 snapshot, bit 6 --threshold 0, bit 7 --frames or --crop,
  # bits 4-5 the threads (see command_fuzz.cpp).
  for choice in '\x00' '\x31' '\x40' '\x91' '\xd5'; do
    { cat "$file"; printf "$choice"; } >"$dir/command_fuzz/$name-${choice#\\x}"
  done
done
# Raw YcPixel frames of 3x2 pixels (36 bytes), bit 1 of the last byte.
head -c 72 /dev/urandom >"$streams/raw"
for choice in '\x02' '\x13' '\x42'; do
  { cat "$streams/raw"; printf "$choice"; } >"$dir/command_fuzz/raw-${choice#\\x}"
done

# Command lines, their arguments separated by NUL bytes.
n=0
while IFS= read -r line; do
  n=$((n + 1))
  printf '%s' "$line" | tr '|' '\0' >"$dir/options_fuzz/line-$n"
done <<'LINES'
in.y4m|-o|out.y4m|--strength|80|--threshold|60
--frames|0-99,250,300-|in.y4m
--mode=2|--high-band|--threads|4|-q|-
--raw-yc|720x576|in.raw|-o|out.raw
--isa|avx2|in.y4m
snapshot|in.y4m|--frame|120|-o|compare.png|--crop|640,360,160,90|--zoom|4
tune|in.y4m|--port|8080|--no-open
--help
--version
--|-in.y4m
LINES

# Frames for the levels (see levels_fuzz.cpp): settings, folds, size, kind,
# then a palette of luma values and random choices among them, or raw pixels.
# levels NAME HEX [RANDOM_BYTES]
levels() {
  { printf "$(printf '%s' "$2" | sed 's/../\\x&/g')"; head -c "${3:-0}" /dev/urandom; } >"$dir/levels_fuzz/$1"
}
threshold_all=409c0000  # 40000: every pixel smoothed
size=960014             # 150 x 20
# Flat at strength 4681, the first a flat row cannot take in 16-bit lanes.
levels flat-4681 "49120000${threshold_all}0000000000000000""00${size}80$(printf 'e803%.0s' 1 2 3 4 5 6 7 8)" 0
# Centres equal to the strength beside -1..1, at strengths 0 and 5.
levels centre-0 "00000000${threshold_all}0000000000000000""00${size}80""0000ffff01000000ffff010000000000" 1200
levels centre-5 "05000000${threshold_all}0000000000000000""00${size}80""05000500ffff0000010005000500ffff" 1200
# The ends of the 16-bit range at strength 1, with a spike across the range.
levels extremes "01000000${threshold_all}0000000000000000""00${size}80""ff7ffe7fff7f0080018000800180ff7f" 1200
# Raw pixels at the sliders' defaults (folded 55 - 5 = 50) and at random settings.
levels raw-defaults "37000000370000000000000000000000""0f${size}02" 2000
levels raw-random "" 4000

# Video files of two 16x16 frames with sound, in the containers and codecs
# the command reads most, and a few pixel formats it converts; one cut short.
# film NAME [ffmpeg output options...]
film() {
  local name=$1
  shift
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=16x16:rate=25" -f lavfi -i "sine=sample_rate=8000" \
    -t 0.08 "$@" "$dir/media_reader_fuzz/$name"
}
film h264.mp4 -c:v libx264 -preset ultrafast -c:a aac
film mpeg2.mkv -c:v mpeg2video -c:a flac
film mpeg2.ts -c:v mpeg2video -c:a mp2
film mjpeg.avi -c:v mjpeg -c:a pcm_s16le
film 10bit.mkv -c:v libx264 -preset ultrafast -pix_fmt yuv420p10le -an
film nv12.nut -c:v rawvideo -pix_fmt nv12 -an
film alpha.nut -c:v ffv1 -pix_fmt yuva420p -an
film rgb.mkv -c:v ffv1 -pix_fmt gbrp -an
head -c 1500 "$dir/media_reader_fuzz/mpeg2.mkv" >"$dir/media_reader_fuzz/cut.mkv"

# What connections bring the tuner (see tune_request_fuzz.cpp): the page's
# requests, one after another on a connection, ranges, a body, a refused head.
token=/00112233445566778899aabbccddeeff
host='Host: 127.0.0.1:0\r\n'
request() { printf "GET $token/%s HTTP/1.1\r\n$host%s\r\n" "$1" "${2:-}"; }
request "" >"$dir/tune_request_fuzz/page"
{ request api/clip; request "api/figures?frame=1&strength=80&threshold=60&mode=1"; request "api/view?view=mask&high-band=1"; } \
  >"$dir/tune_request_fuzz/pipelined"
request "api/view?view=filtered&frame=2" 'Range: bytes=100-200000\r\nIf-Range: "x"\r\n' >"$dir/tune_request_fuzz/range"
request "api/view?frame=%2B1&threshold=-1" 'Connection: close\r\n' >"$dir/tune_request_fuzz/parameters"
{ request api/clip 'Content-Length: 5\r\n'; printf 'GET /'; } >"$dir/tune_request_fuzz/body"
printf "HEAD $token/tune.js HTTP/1.0\r\nHost: localhost:0\r\nHost: 127.0.0.1:0\r\n\r\n" >"$dir/tune_request_fuzz/two-hosts"
