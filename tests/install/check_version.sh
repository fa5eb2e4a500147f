#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# One version: the release is written once, on the project() line of
# CMakeLists.txt, and everything that states it must say the same: the
# command's --version and the library's version string, the pkg-config file,
# the CMake package, the shared library's file name (its soname carries the
# interface's major version, which from 1.0 on is the release's), the manual
# page, the GStreamer element and the top entry of NEWS. (The packages, the
# plug-in's zip and its DLL's version resource are checked on the release
# files: tests/release/check_release.sh.)
#   check_version.sh BUILD_DIR SOURCE_DIR ZIDIZAZ
set -euo pipefail
build=$1
source_dir=$2
zidizaz=$3

version=$(sed -nE 's/^project\(zidizaz VERSION ([0-9]+\.[0-9]+\.[0-9]+)[ )].*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || { echo "no project(zidizaz VERSION X.Y.Z ...) line in $source_dir/CMakeLists.txt"; exit 1; }
failed=0
check() {  # what, the version it states
  if [ "$2" = "$version" ]; then
    echo "  $1: $2"
  else
    echo "FAILED: $1 says '$2', the project() line $version"
    failed=1
  fi
}
echo "project(): $version"

check "zidizaz --version" "$("$zidizaz" --version | sed -nE '1s/^zidizaz ([^ ]+) .*/\1/p')"
check "the library (zidizaz_version_string)" "$("$zidizaz" --version | sed -nE '1s/.*\(library ([^)]+)\).*/\1/p')"
check "zidizaz.pc" "$(sed -n 's/^Version: //p' "$build/zidizaz.pc")"
check "the CMake package" "$(sed -nE 's/^set\(PACKAGE_VERSION "([^"]+)"\)/\1/p' "$build/zidizazConfigVersion.cmake")"

# libzidizaz.so.1 -> libzidizaz.so.1.0.0: the file carries the release, the
# soname the interface's major version.
real=$(readlink -f "$build/libzidizaz.so")
check "the shared library's file name" "${real##*/libzidizaz.so.}"
api_major=$(sed -nE 's/^#define ZIDIZAZ_API_VERSION_MAJOR ([0-9]+)$/\1/p' "$source_dir/include/zidizaz/zidizaz.h")
soname=$(objdump -p "$real" | awk '$1 == "SONAME" {print $2}')
if [ "$soname" != "libzidizaz.so.$api_major" ]; then
  echo "FAILED: the soname is $soname, expected libzidizaz.so.$api_major (ZIDIZAZ_API_VERSION_MAJOR)"
  failed=1
fi
if [ "${version%%.*}" -ge 1 ] && [ "${version%%.*}" != "$api_major" ]; then
  echo "FAILED: release $version and interface major $api_major: from 1.0 on they are the same"
  failed=1
fi
echo "  soname: $soname"

check "the manual page" "$(sed -nE 's/^\.TH ZIDIZAZ 1 "[^"]*" "zidizaz ([^"]+)".*/\1/p' "$build/cli/zidizaz.1")"

plugin=$build/gstreamer-1.0/libgstzidizaz.so
if [ -f "$plugin" ] && command -v gst-inspect-1.0 >/dev/null; then
  registry=$(mktemp)
  # In a sanitizer build the uninstrumented tool needs the runtime preloaded.
  read -r -a tool_environment <<<"${ZIDIZAZ_GST_TOOL_ENVIRONMENT:-}"
  check "the GStreamer element" "$(env "${tool_environment[@]}" GST_REGISTRY="$registry" GST_PLUGIN_SYSTEM_PATH= \
    gst-inspect-1.0 "$plugin" 2>/dev/null |
    awk '$1 == "Version" {print $2; exit}')"
  rm -f "$registry"
fi

check "NEWS, its top entry" "$(sed -nE 's/^## ([0-9][^ ]*).*/\1/p' "$source_dir/NEWS.md" | head -1)"
[ "$failed" -eq 0 ] || exit 1
echo "one version: $version"
