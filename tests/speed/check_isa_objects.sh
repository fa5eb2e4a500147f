#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The objects built with -mavx2 must define nothing the rest of the engine
# could link against except their entry points: an inline function or
# template instance emitted there (a weak or global symbol) could be picked
# by the linker for code that runs on processors without AVX2.
#   check_isa_objects.sh NM OBJECT...
set -euo pipefail
nm=$1
shift
status=0
checked=0
for object in "$@"; do
  case "$object" in *avx2*) ;; *) continue ;; esac
  checked=$((checked + 1))
  # Defined symbols with external or weak linkage, entry points excepted.
  extra=$("$nm" -C --defined-only "$object" | awk '$2 ~ /^[A-Z]$/ || $2 ~ /^[vVwWu]$/' |
    grep -v -E 'zidizaz::run(CodecRows|OutputRows)Avx2\(' || true)
  if [ -n "$extra" ]; then
    echo "$object defines more than its entry point:"
    echo "$extra"
    status=1
  fi
done
[ "$checked" -gt 0 ] || { echo "no AVX2 objects given"; exit 1; }
echo "$checked AVX2 objects define only their entry points"
exit $status
