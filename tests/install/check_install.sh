#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs everything into a temporary prefix (the library, and the command
# with its manual page and completion) and builds the examples out of tree
# against it, as a newcomer would: once through find_package, once
# through pkg-config (shared, and the static archive on its own). Each build
# runs on the bundled clip; the C example's output must be byte for byte what
# zidizaz writes for the same frames, and the C++ example's likewise for the
# clip at 10 bits.
#   check_install.sh BUILD_DIR SOURCE_DIR ZIDIZAZ
set -euo pipefail
build=$1
source_dir=$2
zidizaz=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in include/zidizaz/zidizaz.h include/zidizaz/zidizaz.hpp lib/libzidizaz.a lib/libzidizaz.so.1 \
  lib/cmake/zidizaz/zidizazConfig.cmake lib/pkgconfig/zidizaz.pc \
  bin/zidizaz share/man/man1/zidizaz.1 share/bash-completion/completions/zidizaz; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
# One release everywhere it is stated: the file name, the soname (the
# interface's major number), the command, the CMake package, pkg-config.
release=$("$zidizaz" --version | sed -n '1s/^zidizaz \([0-9.]*\) (library \([0-9.]*\))$/\1 \2/p')
read -r command_release library_release <<<"$release"
[ -n "$command_release" ] && [ "$command_release" = "$library_release" ] ||
  { echo "zidizaz --version: '$("$zidizaz" --version | head -1)' names no single release"; exit 1; }
[ -e "$prefix/lib/libzidizaz.so.$command_release" ] || { echo "not installed: lib/libzidizaz.so.$command_release"; exit 1; }
soname=$(objdump -p "$prefix/lib/libzidizaz.so.$command_release" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = "libzidizaz.so.${command_release%%.*}" ] || { echo "soname $soname, release $command_release"; exit 1; }
[ "$(readlink "$prefix/lib/libzidizaz.so.1")" = "libzidizaz.so.$command_release" ] ||
  { echo "libzidizaz.so.1 -> $(readlink "$prefix/lib/libzidizaz.so.1"), release $command_release"; exit 1; }
grep -q "PACKAGE_VERSION \"$command_release\"" "$prefix/lib/cmake/zidizaz/zidizazConfigVersion.cmake" ||
  { echo "the CMake package is not release $command_release"; exit 1; }
[ "$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --modversion zidizaz)" = "$command_release" ] ||
  { echo "zidizaz.pc is not release $command_release"; exit 1; }
# Its folders are the ones installed into, as plain paths (not by way of the
# pkg-config folder: -I$prefix/lib/pkgconfig/../../include), although the
# build was configured for another prefix.
flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs zidizaz)
[ "$(echo $flags)" = "-I$prefix/include -L$prefix/lib -lzidizaz" ] ||
  { echo "pkg-config --cflags --libs zidizaz: $flags"; exit 1; }

# The shared library exports the C interface and nothing else.
if nm -D --defined-only "$prefix/lib/libzidizaz.so.1" | awk '{print $3}' | grep -v '^zidizaz_' | grep .; then
  echo "libzidizaz.so exports more than the zidizaz_ functions (above)"
  exit 1
fi

echo "== find_package"
cmake -S "$source_dir/examples" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cmake" >/dev/null

echo "== pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
mkdir -p "$work/pkg-config" "$work/static"
cc -std=c99 -Wall -Wextra -Werror -O2 "$source_dir/examples/filter_i420.c" $(pkg-config --cflags --libs zidizaz) \
  -o "$work/pkg-config/filter_i420"
c++ -std=c++17 -Wall -Wextra -Werror -O2 "$source_dir/examples/filter_yuv420p10.cpp" \
  $(pkg-config --cflags --libs zidizaz) -o "$work/pkg-config/filter_yuv420p10"
# The static archive is whole: nothing but the system libraries besides it.
cc -std=c99 -O2 "$source_dir/examples/filter_i420.c" $(pkg-config --cflags zidizaz) "$prefix/lib/libzidizaz.a" \
  $(pkg-config --libs-only-other --libs-only-l --static zidizaz | sed 's/-lzidizaz//') -o "$work/static/filter_i420"
export LD_LIBRARY_PATH=$prefix/lib

echo "== the bundled clip"
clip=$source_dir/samples/astronaut-blocky.m2v
size=448x336
ffmpeg -v error -flags +bitexact -idct simple -i "$clip" -f rawvideo -pix_fmt yuv420p "$work/in.yuv"
ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s $size -i "$work/in.yuv" -f yuv4mpegpipe "$work/in.y4m"
"$zidizaz" -q --threshold 80 --strength 90 "$work/in.y4m" -o "$work/out.y4m"
ffmpeg -v error -i "$work/out.y4m" -f rawvideo -pix_fmt yuv420p "$work/expected.yuv"
cmp -s "$work/in.yuv" "$work/expected.yuv" && { echo "zidizaz changed nothing: no comparison"; exit 1; }
for program in "$work/cmake/filter_i420" "$work/pkg-config/filter_i420" "$work/static/filter_i420"; do
  "$program" 448 336 --threshold 80 --strength 90 <"$work/in.yuv" >"$work/out.yuv"
  cmp "$work/out.yuv" "$work/expected.yuv" || { echo "$program differs from zidizaz"; exit 1; }
done

ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s $size -i "$work/in.yuv" -f rawvideo -pix_fmt yuv420p10le "$work/in10.yuv"
ffmpeg -v error -f rawvideo -pix_fmt yuv420p10le -s $size -i "$work/in10.yuv" -strict -1 -f yuv4mpegpipe "$work/in10.y4m"
"$zidizaz" -q "$work/in10.y4m" -o "$work/out10.y4m"
ffmpeg -v error -i "$work/out10.y4m" -f rawvideo -pix_fmt yuv420p10le "$work/expected10.yuv"
for program in "$work/cmake/filter_yuv420p10" "$work/pkg-config/filter_yuv420p10"; do
  "$program" 448 336 --threads 3 --isa reference <"$work/in10.yuv" >"$work/out10.yuv" 2>/dev/null
  cmp "$work/out10.yuv" "$work/expected10.yuv" || { echo "$program differs from zidizaz"; exit 1; }
done
echo "installed library: both examples built both ways and give zidizaz's bytes"
