#!/bin/sh
# pyx demo must pass every one of its steps and check each result it can
# against openssl: the exit status alone would not show a step that passed
# without its check.
# Usage: demo_test.sh PYX
set -u
out=$("$1" demo 2>&1)
status=$?
printf '%s\n' "$out"
fail() { echo "demo_test: $*" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "pyx demo exited with $status"
printf '%s\n' "$out" | grep -qx 'All 11 steps passed.' ||
  fail "not all 11 steps passed"
[ "$(printf '%s\n' "$out" | grep -cx '      => ok')" -eq 11 ] ||
  fail "not 11 steps ended ok"
if printf '%s\n' "$out" | grep -q 'not run\|not available\|disagrees'; then
  fail "a check against openssl did not run or did not agree"
fi
[ "$(printf '%s\n' "$out" | grep -c 'openssl .* agrees\|openssl enc gives the same ciphertext')" -ge 5 ] ||
  fail "fewer openssl checks than the demo makes"
