#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# FFmpeg's side of the command is a module the executable loads only when a
# run needs it: the executable must not link FFmpeg's libraries itself, must
# filter YUV4MPEG2 without the module, and must say what is wrong, with
# status 1, when a film comes and the module is missing, from another build
# or no module at all.
#   check_media_module.sh ZIDIZAZ MODULE SAMPLE_FILM
set -euo pipefail
zidizaz=$(realpath "$1")
module=$(realpath "$2")
film=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "ok: $1"; }
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
if needed "$zidizaz" | grep -q '^libav'; then fail "the executable links FFmpeg's libraries: $(needed "$zidizaz" | tr '\n' ' ')"; else pass "the executable links none of FFmpeg's libraries"; fi
needed "$module" | grep -q '^libavformat' && pass "the module links libavformat" || fail "the module does not link libavformat"

printf 'YUV4MPEG2 W16 H16 F25:1 C420jpeg\nFRAME\n' >"$work/in.y4m"
head -c 384 /dev/urandom >>"$work/in.y4m"
"$zidizaz" -q "$work/in.y4m" -o "$work/expected.y4m"

# Cases: a name, what stands beside the lone executable as its module, the
# words the film run must end with.
cc -shared -fPIC -o "$work/other-build.so" -x c - <<'STUB'
const void* zidizaz_media_functions(const char* version) { (void)version; return 0; }
STUB
printf 'not a shared object\n' >"$work/garbage.so"
cases=(
  "missing|-|(zidizaz-media.so) is missing"
  "another build|$work/other-build.so|is not the FFmpeg side of zidizaz"
  "not a module|$work/garbage.so|cannot load"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name beside words <<<"$entry"
  alone=$work/alone-${name// /-}
  mkdir "$alone"
  cp "$zidizaz" "$alone/zidizaz"
  [ "$beside" = - ] || cp "$beside" "$alone/zidizaz-media.so"
  "$alone/zidizaz" -q "$work/in.y4m" -o "$alone/out.y4m" &&
    cmp -s "$alone/out.y4m" "$work/expected.y4m" && pass "$name: YUV4MPEG2 is filtered without the module" ||
    fail "$name: YUV4MPEG2 run without the module"
  status=0
  "$alone/zidizaz" -q "$film" -o "$alone/out.mkv" 2>"$alone/err.txt" || status=$?
  if [ "$status" -eq 1 ] && grep -qF "$words" "$alone/err.txt" && [ ! -e "$alone/out.mkv" ]; then
    pass "$name: a film ends with status 1: $(head -1 "$alone/err.txt")"
  else
    fail "$name: a film ended with status $status, output $(ls "$alone" | tr '\n' ' '), saying: $(cat "$alone/err.txt")"
  fi
done

# With the module beside it (the build tree), a film goes through it.
"$zidizaz" -q "$film" -o "$work/film.mkv" && [ -s "$work/film.mkv" ] && pass "a film through the module" ||
  fail "a film through the module"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
