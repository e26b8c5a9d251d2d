#!/usr/bin/env bash
# Reads the export directory of wendrelPyx.dll and compares it with the
# library's ordinal table (export_table.txt): each of the 41 exports at its
# ordinal and by its name, ordinals 4, 6, 23 and 24 empty, nothing else
# exported.
# Usage: check_dll_exports.sh OBJDUMP DLL
set -euo pipefail
objdump=$1
dll=$2
expected=$(cat "$(dirname "$0")/export_table.txt")
dump=$("$objdump" -p "$dll")
base=$(sed -n 's/^Export Address Table -- Ordinal Base \([0-9]*\).*/\1/p' <<<"$dump")
[ -n "$base" ] || { echo "no export directory in $dll"; exit 1; }
# Every slot of the address table that holds an address, by ordinal.
slots=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$dump" |
  sed -n 's/.*+base\[ *\([0-9]*\)\].*/\1/p' | sort -n)
# The name table gives each name with its ordinal less the base.
named=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
  sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \([A-Za-z0-9_]*\).*/\1 \2/p' |
  awk -v base="$base" '{ print $1 + base, $2 }' | sort -n)
status=0
if [ "$named" != "$expected" ]; then
  echo "names and ordinals differ from the table (< table, > $dll):"
  diff <(echo "$expected") <(echo "$named") || true
  status=1
fi
if [ "$slots" != "$(cut -d' ' -f1 <<<"$expected")" ]; then
  echo "ordinal slots differ from the table (< table, > $dll):"
  diff <(cut -d' ' -f1 <<<"$expected") <(echo "$slots") || true
  status=1
fi
[ "$status" -eq 0 ] && echo "41 exports at their ordinals, 4, 6, 23 and 24 empty, nothing else"
exit "$status"
