#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Tests the Windows plug-in: writes the test frames and the native engine's
# outputs for them with the native build, cross-builds zidizaz.dll and the
# test host with MinGW-w64, and runs the host tests under Wine.
# With --reuse-tested (scripts/make-release.sh) it only brings the cross
# build up to date when the DLL it gives is the one whose tests last passed.
#   scripts/test-plugin.sh [--reuse-tested] [NATIVE_BUILD_DIR]     (default: build/native)
set -euo pipefail
cd "$(dirname "$0")/.."
reuse_tested=0
if [ "${1-}" = --reuse-tested ]; then
  reuse_tested=1
  shift
fi
native=${1:-build/native}
build=build/mingw
cases=$PWD/$build/frame-cases
jobs=${ZIDIZAZ_JOBS:-$(nproc)}
# The DLL whose tests passed, by its SHA-256.
tested=$build/tested-zidizaz.dll.sha256

bash scripts/install-plugin-deps.sh

cross_build() {
  echo "-- cross build ($build)"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
    -DZIDIZAZ_FRAME_CASES="$cases" >/dev/null
  cmake --build "$build" -j "$jobs"
}

if [ "$reuse_tested" = 1 ] && [ -f "$tested" ]; then
  cross_build >/dev/null
  if [ "$(sha256sum <"$build/bin/zidizaz.dll" | cut -d' ' -f1)" = "$(cat "$tested")" ]; then
    echo "-- $build/bin/zidizaz.dll is the DLL whose tests passed under Wine"
    exit 0
  fi
fi

echo "-- test frames and native outputs ($native)"
[ -f "$native/CMakeCache.txt" ] || cmake -S . -B "$native" --toolchain cmake/clang.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$native" -j "$jobs" --target write_frame_cases >/dev/null
mkdir -p "$build"
rm -rf "$cases"
clip=samples/astronaut-blocky.m2v
if [ -f "$clip" ]; then
  # The first frames of the real, blocky sample clip.
  ffmpeg -v error -y -i "$clip" -frames:v 3 -pix_fmt yuv420p -f yuv4mpegpipe "$build/sample-frames.y4m"
  "$native/tests/plugin/frame_cases/write_frame_cases" "$cases" "$build/sample-frames.y4m"
else
  echo "no $clip: the picture cases use a synthetic picture"
  "$native/tests/plugin/frame_cases/write_frame_cases" "$cases"
fi

rm -f "$tested"
cross_build

echo "-- host tests under Wine"
# The DLL that passes is recorded, so that scripts/make-release.sh ships that
# very file (and has it tested again otherwise).
ctest --test-dir "$build" --output-on-failure -j "$jobs"
sha256sum "$build/bin/zidizaz.dll" | cut -d' ' -f1 >"$tested"
