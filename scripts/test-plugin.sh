#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Tests the Windows plug-in: writes the test frames and the native engine's
# outputs for them with the native build, cross-builds zidizaz.dll and the
# test host with MinGW-w64, and runs the host tests under Wine.
#   scripts/test-plugin.sh [NATIVE_BUILD_DIR]     (default: build/native)
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build/native}
build=build/mingw
cases=$PWD/$build/frame-cases
jobs=${ZIDIZAZ_JOBS:-$(nproc)}

bash scripts/install-plugin-deps.sh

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

echo "-- cross build ($build)"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DZIDIZAZ_FRAME_CASES="$cases" >/dev/null
cmake --build "$build" -j "$jobs"

echo "-- host tests under Wine"
# The DLL that passes is recorded by its SHA-256, so that
# scripts/make-release.sh ships that very file (and tests again otherwise).
tested=$build/tested-zidizaz.dll.sha256
rm -f "$tested"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
sha256sum "$build/bin/zidizaz.dll" | cut -d' ' -f1 >"$tested"
