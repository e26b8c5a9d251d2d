#!/usr/bin/env bash
# The export directory of the Windows QorModule64.dll: exactly the ordinals
# of QorModule64.def, none of them with a name.
# Usage: check_windows_exports.sh OBJDUMP QorModule64.dll QorModule64.def
set -euo pipefail
objdump=$1 dll=$2 def=$3
dump=$("$objdump" -p "$dll")
want=$(sed -n 's/^ *ordinal_[0-9]* @\([0-9]*\) NONAME$/\1/p' "$def" | sort -n)
have=$(printf '%s\n' "$dump" |
  sed -n 's/^\t\[ *[0-9]*\] +base\[ *\([0-9]*\)\].*Export RVA$/\1/p' | sort -n)
names=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  grep -c '^\t\[' || true)
status=0
if [ "$want" != "$have" ]; then
  echo "ordinals differ: want $(echo $want) have $(echo $have)"
  status=1
fi
if [ "$names" != 0 ]; then
  echo "$names exports carry a name"
  status=1
fi
[ $status = 0 ] && echo "exports: $(echo "$have" | wc -l) ordinals, no names"
exit $status
