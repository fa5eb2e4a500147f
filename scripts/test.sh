#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs every test: installs what is missing, builds the engine, the command and
# the tests natively, runs them, runs them again under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the threaded parts under ThreadSanitizer,
# then cross-builds the Windows plug-in and runs its host tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# ZIDIZAZ_JOBS: fewer parallel jobs on a machine others share.
jobs=${ZIDIZAZ_JOBS:-$(nproc)}

for installer in scripts/install-deps.sh scripts/install-*-deps.sh; do
  [ -f "$installer" ] && bash "$installer"
done

# The builds that come next are made at the lowest priority while the tests
# of the one before run: the tests keep the machine first (some of them time
# a server's answers), and the builds take the cores the tests leave idle.
background_pids=()
trap 'for pid in "${background_pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
in_background() {  # LOG COMMAND...
  local log=$1
  shift
  nice -n 19 "$@" >"$log" 2>&1 &
  background_pids+=($!)
}
finish_background() {  # WHAT LOG: waits for the last builds started
  local pid status=0
  for pid in "${background_pids[@]}"; do wait "$pid" || status=$?; done
  background_pids=()
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$2"
    echo "$1 failed (status $status); the whole log is $2"
    exit 1
  fi
}
mkdir -p build
have_clang=$(command -v clang++ >/dev/null && echo yes || echo no)

echo "== native build and tests"
# The sanitizer build is built with gcc, so that both compilers build and
# pass everything (the native build is clang's).
in_background build/sanitize-build.log bash -c "cmake --preset sanitize >/dev/null && cmake --build --preset sanitize -j $jobs"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

echo "== sanitizer build and tests (address, undefined), with gcc"
finish_background "the sanitizer build" build/sanitize-build.log
in_background build/tsan-fuzz-build.log bash -c "cmake --preset tsan >/dev/null &&
  cmake --build --preset tsan -j $jobs &&
  if [ $have_clang = yes ]; then bash tests/fuzz/run-fuzzers.sh --build-only; fi"
ctest --preset sanitize -j "$jobs"
finish_background "the ThreadSanitizer and fuzzing builds" build/tsan-fuzz-build.log

if [ "$have_clang" = yes ]; then
  echo "== fuzz targets, 10 seconds each, side by side"
  bash tests/fuzz/run-fuzzers.sh --run-only 10
else
  echo "== fuzz targets: not run, clang++ is missing (scripts/install-deps.sh installs it)"
fi

echo "== thread sanitizer: the threaded frame driver, the command and the tuner's server"
# The tests labelled threaded (FFmpeg's libraries are not built with it:
# reports inside them are left out by the preset's suppressions).
ctest --preset tsan -j "$jobs"

if [ -f scripts/test-plugin.sh ]; then
  echo "== Windows plug-in under Wine"
  bash scripts/test-plugin.sh build/native
fi

echo "== release files: scripts/make-release.sh, then the files checked and the packages installed"
# A release is made from a commit, so a tree with uncommitted changes has none.
if git rev-parse --verify -q HEAD >/dev/null && [ -z "$(git status --porcelain --untracked-files=no)" ]; then
  bash scripts/make-release.sh
  bash tests/release/check_release.sh
else
  echo "release step skipped: uncommitted changes (commit them, then run scripts/test.sh again)"
fi
