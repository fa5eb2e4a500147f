#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs a Windows program of the cross build under Wine: headless, quiet, in a
# Wine prefix of the build's own (BUILD_DIR/wineprefix, or $ZIDIZAZ_WINEPREFIX)
# so that a clean build starts from a clean prefix. ctest uses it as the
# cross-compiling emulator; by hand:  cmake/wine-run.sh build/mingw/bin/x.exe
set -euo pipefail

prefix=${ZIDIZAZ_WINEPREFIX:-}
# The build directory: the nearest one with a CMake cache up from the working
# directory (ctest runs each test in its own binary directory), else up from
# the program; failing both, the program's own directory.
build_dir_above() {
  local dir=$1
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ -f "$dir/CMakeCache.txt" ] && echo "$dir"
}
if [ -z "$prefix" ]; then
  program_dir=$(cd "$(dirname "${1:-.}")" && pwd)
  build_dir=$(build_dir_above "$PWD" || build_dir_above "$program_dir" || echo "$program_dir")
  prefix=$build_dir/wineprefix
fi
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# The first start in a new prefix sets it up, which takes a while: done once,
# under a lock, so that tests started in parallel wait for it instead of racing.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine-run: creating Wine prefix $WINEPREFIX" >&2
      wineboot --init >/dev/null 2>&1 || true
      wineserver --wait || true
    fi
  ) 9>"$WINEPREFIX.lock"
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run: could not create Wine prefix $WINEPREFIX" >&2; exit 1; }
fi
exec wine "$@"
