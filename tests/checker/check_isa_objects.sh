#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The objects built for a level beyond the baseline (named *_avx2.cpp,
# *_avx512.cpp, ...: built with -mavx2 and the like) must define nothing the
# rest of the engine could link against except their entry points, functions
# of namespace zidizaz whose names end in the level (runOutputRowsAvx2): an
# inline function or template instance emitted there (a weak or global
# symbol) could be picked by the linker for code that runs on processors
# without that level.
#   check_isa_objects.sh NM OBJECT...
set -euo pipefail
nm=$1
shift
status=0
checked=0
for object in "$@"; do
  name=$(basename "$object")
  # The level from the file name: planar_conversion_avx2.cpp.o -> avx2.
  level=$(printf '%s\n' "$name" | sed -n 's/^.*_\(avx[0-9a-z]*\)\.[^_]*$/\1/p')
  [ -n "$level" ] || continue
  suffix=$(printf '%s' "${level:0:1}" | tr a-z A-Z)${level:1}
  checked=$((checked + 1))
  # Defined symbols with external or weak linkage, by their mangled names
  # (32-bit Windows puts one more underscore in front, which not every nm
  # demangles): an entry point is _ZN7zidizaz<length><name><Level>E...
  symbols=$("$nm" --defined-only "$object" | awk '$2 ~ /^[A-Z]$/ || $2 ~ /^[vVwWu]$/')
  entry="^_?_ZN7zidizaz[0-9]+[a-z][A-Za-z0-9]*${suffix}E"
  # DW.ref.* are the exception tables' pointers to the C++ runtime's
  # personality routine, the same data in every object, never code.
  extra=$(printf '%s\n' "$symbols" | awk '{ print $3 }' | grep -v -E "$entry" | grep -v '^DW\.ref\.' | grep . || true)
  if [ -n "$extra" ]; then
    echo "$name ($level) defines more than its entry points:"
    echo "$extra"
    status=1
  fi
  entries=$(printf '%s\n' "$symbols" | awk '$2 == "T" { print $3 }' | grep -c -E "$entry" || true)
  if [ "$entries" -eq 0 ]; then
    echo "$name ($level) defines no entry point ending in $suffix"
    status=1
  fi
done
[ "$checked" -gt 0 ] || { echo "no objects of a level beyond the baseline given"; exit 1; }
[ "$status" -eq 0 ] && echo "$checked objects of levels beyond the baseline define only their entry points"
exit $status
