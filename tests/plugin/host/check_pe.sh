#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Reads the plug-in's PE headers: it must be a 32-bit x86 DLL that imports
# nothing but Windows system DLLs (no MinGW runtime DLL beside it) and
# exports GetFilterTable, by its plain name, at ordinal 1 and nothing else.
#   check_pe.sh OBJDUMP PLUGIN.dll
set -euo pipefail
objdump=$1
dll=$2
headers=$("$objdump" -p "$dll")
failed=0
fail() { echo "FAILED: $dll: $*"; failed=1; }

"$objdump" -f "$dll" | grep -q 'file format pei-i386' || fail "not a 32-bit x86 PE file"
grep -qE '^\s+DLL\s*$' <<<"$headers" || fail "not flagged as a DLL"

# Imports: system DLLs only.
system_dlls=" kernel32.dll msvcrt.dll ntdll.dll user32.dll advapi32.dll "
imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers")
for import in $imports; do
  lower=${import,,}
  case "$system_dlls" in
    *" $lower "*) ;;
    *) fail "imports $import, which is not a Windows system DLL" ;;
  esac
done
echo "imports: $(echo $imports)"

# Exports: one entry, ordinal 1, named GetFilterTable.
base=$(awk '/^Ordinal Base/ {print $3}' <<<"$headers")
addresses=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$headers" | grep -cE '^\s+\[ *[0-9]+\]' || true)
names=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | grep -E '^\s+\[ *[0-9]+\]' || true)
[ "$addresses" = 1 ] || fail "exports $addresses entries, expected exactly 1"
name_count=$(grep -c . <<<"$names" || true)
[ "$name_count" = 1 ] || fail "has $name_count export names, expected exactly 1"
index=$(sed -E 's/^\s+\[ *([0-9]+)\] +(\S+).*/\1/' <<<"$names" | head -1)
name=$(sed -E 's/^\s+\[ *([0-9]+)\] +(\S+).*/\2/' <<<"$names" | head -1)
[ "$name" = GetFilterTable ] || fail "exports \"$name\", expected the plain name GetFilterTable"
if [ -n "$base" ] && [ -n "$index" ]; then
  [ $((base + index)) = 1 ] || fail "GetFilterTable is at ordinal $((base + index)), expected 1"
else
  fail "no export table"
fi
echo "exports: $name at ordinal $((${base:-0} + ${index:-0}))"
exit $failed
