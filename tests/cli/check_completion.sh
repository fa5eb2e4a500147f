#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The bash completion of zidizaz, driven as bash drives it (COMP_WORDS and
# COMP_CWORD, then the completion function) in a folder of made-up files,
# with the built command answering its questions: options per command,
# subcommands, the --isa levels (each one the command accepts), the --codec
# encoders, --format containers, --pixel-format formats, --encoder-preset
# presets and --audio-codec encoders where FFmpeg's libraries are linked,
# video files for the input and output (and join's film), .png for snapshot's output, nothing
# for a numeric value; and every option of --help offered by one command or
# another.
#   check_completion.sh ZIDIZAZ COMPLETION_FILE
set -uo pipefail
zidizaz=$(realpath "$1")
completion=$(realpath "$2")
bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -f "$bash_completion" ]; then
  echo "$bash_completion is missing: install bash-completion (scripts/install-release-deps.sh)"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir films
touch clip.y4m film.MKV notes.txt picture.png films/old.mpg

# shellcheck disable=SC1090
source "$bash_completion"
source "$completion"

# What completing the last word of the line gives, sorted, one a line.
completions() {
  COMP_WORDS=("$zidizaz" "$@")
  COMP_CWORD=$#
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_LINE=${COMP_LINE// = /=}
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _zidizaz "$zidizaz" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -gt 0 ] && printf '%s\n' "${COMPREPLY[@]}" | sort
}

failed=0
# line (the last word is the one completed; '' for an empty word) | expected, space-separated
cases=(
  "--thr|--threads --threshold"
  "--st|--streams --strength"
  "--zo|"
  "snapshot --zo|--zoom"
  "tune --p|--port"
  "tune clip.y4m --no|--no-open"
  "sn|snapshot"
  "''|clip.y4m film.MKV films join ranges snapshot tune"
  "ra|ranges"
  "ranges film.MKV 4 --v|--version --video-stream"
  "ranges ''|clip.y4m film.MKV films"
  "join --str|--streams-from"
  "join films/old.mpg --streams-from ''|clip.y4m film.MKV films"
  "clip.y4m -o ''|clip.y4m film.MKV films"
  "clip.y4m --output f|film.MKV films"
  "snapshot clip.y4m --frame 3 -o ''|films picture.png"
  "films/|films/old.mpg"
  "--strength ''|"
  "--isa a|avx2 avx512"
  "--isa=r|reference"
)
# One case: "LINE|EXPECTED" as in the table above.
check_case() {
  local line=${1%%|*} expected words last got
  expected=$(tr ' ' '\n' <<<"${1#*|}" | sed '/^$/d' | sort)
  eval "words=($line)"
  # --isa=r: bash hands the completion the option, '=' and the value as words.
  if [[ ${words[-1]} == *=* ]]; then
    last=${words[-1]}
    unset 'words[-1]'
    words+=("${last%%=*}" "=" "${last#*=}")
  fi
  got=$(completions "${words[@]}")
  if [ "$got" != "$expected" ]; then
    echo "FAILED: zidizaz $line<TAB> gave [$(echo $got)], expected [$(echo $expected)]"
    failed=1
  fi
}
for entry in "${cases[@]}"; do check_case "$entry"; done

# Where the command writes files through FFmpeg's libraries, --codec offers
# its video encoders, --format its containers, --pixel-format the formats
# the frames can be converted to, --encoder-preset the presets of the
# default encoder and --audio-codec the audio encoders, and copy.
if [ -n "$("$zidizaz" __complete values --codec)" ]; then
  for entry in "--codec ffv|ffv1 ffvhuff" "--format matros|matroska" "clip.y4m --format=mpegt|mpegts" \
    "--pixel-format yuvj4|yuvj411p yuvj420p yuvj422p yuvj440p yuvj444p" "--encoder-preset very|veryfast veryslow" \
    "clip.y4m --encoder-preset=sl|slow slower" "--audio-codec fla|flac" "--audio-codec cop|copy" \
    "clip.y4m --audio-codec=libop|libopus"; do
    check_case "$entry"
  done
fi

# Every level offered for --isa is one the command takes.
levels=$(completions --isa '')
[ -n "$levels" ] || { echo "FAILED: no --isa levels offered"; failed=1; }
for level in $levels; do
  "$zidizaz" --isa "$level" --version >/dev/null 2>&1 || { echo "FAILED: --isa $level is offered but refused"; failed=1; }
done

# Every option of --help is offered by one of the commands.
offered=$( (completions -; completions snapshot -; completions tune -; completions join -) | sort -u)
listed=$("$zidizaz" --help | grep -oE '^  (-[A-Za-z], )?--[a-z0-9-]+' | tr -d ' ' | tr ',' '\n' | sort -u)
if [ "$offered" != "$listed" ]; then
  echo "FAILED: the options offered differ from those of --help:"
  diff <(echo "$listed") <(echo "$offered")
  failed=1
fi
[ "$failed" -eq 0 ] || exit 1
echo "bash completion: ${#cases[@]} lines completed as expected, $(echo $levels | wc -w) --isa levels, all $(wc -l <<<"$listed") options offered"
