#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the fuzz targets with clang++ (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer over the whole build), makes the seed corpus and
# runs each target for SECONDS seconds, failing on the first crash, leak,
# timeout or broken check. The corpus found grows in build/fuzz/corpus/ from
# run to run; inputs that failed are kept in build/fuzz/artifacts/.
#
#   tests/fuzz/run-fuzzers.sh [--build-only | --run-only] [SECONDS] [TARGET...]
#                         (default 10 seconds, every target; the targets run side by side)
#
# For a longer search, give more seconds (e.g. 1200), or run one target by
# hand with any libFuzzer options: build/fuzz/tests/fuzz/command_fuzz -help=1
set -euo pipefail
cd "$(dirname "$0")/../.."
step=all
case "${1:-}" in
  --build-only) step=build; shift ;;
  --run-only) step=run; shift ;;
esac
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
if [ "$step" != run ]; then
  cmake --preset fuzz >/dev/null
  cmake --build "$build" -j "${ZIDIZAZ_JOBS:-$(nproc)}" --target "${targets[@]}"
fi
[ "$step" != build ] || exit 0

seeds=$build/seeds
# Made again whenever a target has none yet (a target added since they were made).
for target in "${targets[@]}"; do
  [ -d "$seeds/$target" ] || { rm -rf "$seeds"; bash tests/fuzz/make-seed-corpus.sh "$seeds"; break; }
done
mkdir -p "$build/artifacts"
# Each target runs on one core for SECONDS, all of them at once.
declare -A running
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
  "$build/tests/fuzz/$target" "$build/corpus/$target" "$seeds/$target" "${options[@]}" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=65536 \
    -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 >"$build/$target.log" 2>&1 &
  running[$target]=$!
done
failed=0
for target in "${targets[@]}"; do
  status=0
  wait "${running[$target]}" || status=$?
  log=$build/$target.log
  echo "== $target for $seconds s"
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$log" >&2
    echo "$target failed (status $status); the input is in $build/artifacts/" >&2
    failed=1
    continue
  fi
  grep -E '^(INFO: seed corpus|Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))|: not on this machine, skipped$' "$log"
done
exit $failed
