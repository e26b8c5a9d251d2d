#!/usr/bin/env bash
# Runs exit_host.exe in one mode under Wine, its standard output a pipe, and
# checks that the process ended with status 0, that its buffered output
# arrived whole, and that the recording Engine was not called after its
# end (it aborts then, with a line on standard error).
#   exit_test.sh MODE HOST WENDRELPYX_DLL ENGINE_DLL DIALOG_DLL EMULATOR...
set -uo pipefail
mode=$1 host=$2 library=$3 engine=$4 dialog=$5
shift 5
work=$(mktemp -d "${TMPDIR:-/tmp}/wendrel-exit-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Wine's drive Z: is the root folder.
folder="Z:${work//\//\\}"
"$@" "$host" "$mode" "$folder" "$library" "$engine" "$dialog" \
  2>"$work/err" | cat >"$work/out"
status=${PIPESTATUS[0]}
out=$(tr -d '\r' <"$work/out")
if [ "$status" -ne 0 ]; then
  echo "FAIL: $mode ended with status $status"; cat "$work/err"; exit 1
fi
if grep -q "called after finalisation" "$work/err"; then
  echo "FAIL: $mode called the Engine after its end"; cat "$work/err"; exit 1
fi
if [ "$out" != "signature: U0lHTkFUVVJF" ]; then
  echo "FAIL: $mode lost its buffered output: '$out'"; cat "$work/err"; exit 1
fi
echo "$mode: status 0, output whole"
