#!/usr/bin/env bash
# scripts/unprivileged-tests.sh on small ctest projects, as CI runs it (as
# root): a test that skips as root runs again as the unprivileged user, who
# cannot read root's files, and passes or fails there; a test that ran is
# not run again. Skipped (77) when not run as root: nothing runs again then.
# Usage: unprivileged_tests_test.sh SCRIPT
set -euo pipefail
script=$1
if [ "$(id -u)" != 0 ]; then
  echo "not root: scripts/unprivileged-tests.sh has nothing to do"
  exit 77
fi
dir=$(mktemp -d /tmp/unprivileged-tests-XXXXXX)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
echo secret >"$dir/root-only"
chmod 600 "$dir/root-only"

# The stand-in for a test that skips as root, as GoogleTest reports it.
cat >"$dir/needs_a_user.sh" <<'TEST'
#!/bin/sh
if [ "$(id -u)" = 0 ]; then
  echo "x.cc:1: Skipped"
  echo "file modes do not stop root"
  echo "[  SKIPPED ] Needs.AUser"
  exit 0
fi
[ "$1" = pass ] || exit 1
# Not root, and not able to read what root alone may read.
if cat "$(dirname "$0")/root-only" 2>/dev/null; then
  exit 1
fi
echo "ran as $(id -un) in $HOME"
TEST
chmod 755 "$dir/needs_a_user.sh"

failures=0
# project NAME MODE: a ctest project with the stand-in (MODE pass or fail)
# and a test that runs as root; prints the script's output and status.
project() {
  local p=$dir/$1
  mkdir -p "$p"
  cat >"$p/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(unprivileged NONE)
enable_testing()
add_test(NAME needs_a_user COMMAND $dir/needs_a_user.sh $2)
set_tests_properties(needs_a_user PROPERTIES
  SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
add_test(NAME runs_as_root COMMAND true)
CMAKE
  cmake -S "$p" -B "$p/build" >/dev/null
  ctest --test-dir "$p/build" --output-junit "$p/results.xml" >/dev/null
  chmod -R go+rX "$p"
  set +e
  output=$("$script" "$p/build" "$p/results.xml" 2>&1)
  status=$?
  set -e
  echo "$output"
}
expect() {
  if ! grep -qF -- "$1" <<<"$output"; then
    echo "FAIL: $2: no \"$1\" in the output above"
    failures=$((failures + 1))
  fi
}

project passing pass
expect "run again as the unprivileged user" "the heading"
expect "needs_a_user: Passed" "the skipped test passes as the user"
[ "$status" = 0 ] || { echo "FAIL: status $status"; failures=$((failures + 1)); }
if grep -q runs_as_root <<<"$output"; then
  echo "FAIL: a test that ran as root was run again"
  failures=$((failures + 1))
fi

project failing fail
expect "needs_a_user: Failed" "a failure as the user is reported"
[ "$status" = 1 ] || { echo "FAIL: status $status"; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo "all passed"
exit "$failures"
