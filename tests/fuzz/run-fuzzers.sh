#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the fuzz targets with clang++ (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer over the whole build), makes the seed corpus and
# runs each target for SECONDS seconds, failing on the first crash, leak,
# timeout or broken check. The corpus found grows in build/fuzz/corpus/ from
# run to run; inputs that failed are kept in build/fuzz/artifacts/.
#
#   tests/fuzz/run-fuzzers.sh [SECONDS] [TARGET...]    (default 10 seconds each, every target)
#
# For a longer search, give more seconds (e.g. 1200), or run one target by
# hand with any libFuzzer options: build/fuzz/tests/fuzz/command_fuzz -help=1
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(y4m_reader_fuzz command_fuzz options_fuzz levels_fuzz media_reader_fuzz tune_request_fuzz)

build=build/fuzz
mkdir -p "$build"
# clang++ without its libFuzzer runtime cannot build the targets: say so and
# leave them out rather than fail a run that has nothing to do with them.
probe=$build/probe
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe.cpp" -o "$probe" 2>/dev/null; then
  echo "clang++ cannot link libFuzzer here (install its runtime, e.g. libclang-rt-dev); no fuzzing" >&2
  exit 0
fi
cmake --preset fuzz >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

seeds=$build/seeds
# Made again whenever a target has none yet (a target added since they were made).
for target in "${targets[@]}"; do
  [ -d "$seeds/$target" ] || { rm -rf "$seeds"; bash tests/fuzz/make-seed-corpus.sh "$seeds"; break; }
done
mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  # -close_fd_mask=3: the command's messages stay out of the log; the
  # fuzzer's own report of a failure still gets through. The levels target
  # prints nothing but what it finds (and the levels the machine lacks).
  case "$target" in
    options_fuzz) options=(-dict=tests/fuzz/options.dict -close_fd_mask=3) ;;
    tune_request_fuzz) options=(-dict=tests/fuzz/tune_request.dict) ;;
    levels_fuzz) options=() ;;
    media_reader_fuzz) options=(-dict=tests/fuzz/media.dict -close_fd_mask=3) ;;
    *) options=(-dict=tests/fuzz/y4m.dict -close_fd_mask=3) ;;
  esac
  mkdir -p "$build/corpus/$target"
  echo "== $target for $seconds s"
  log=$build/$target.log
  status=0
  "$build/tests/fuzz/$target" "$build/corpus/$target" "$seeds/$target" "${options[@]}" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=65536 \
    -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$log" >&2
    echo "$target failed (status $status); the input is in $build/artifacts/" >&2
    exit 1
  fi
  grep -E '^(INFO: seed corpus|Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))|: not on this machine, skipped$' "$log"
done
