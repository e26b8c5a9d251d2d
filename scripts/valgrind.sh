#!/usr/bin/env bash
# Runs the library's test binary under valgrind's memcheck with leak
# checking and fails on any report: an invalid access, a use of undefined
# memory, or a leak that is definite or possible. Child processes that the
# tests fork are checked as well. scripts/valgrind.supp holds suppressions
# for reports outside the project, each with its reason.
#
# Usage: scripts/valgrind.sh [build-folder] [test-binary-arguments...]
#   build-folder defaults to build/ (configured and built as scripts/test.sh
#   does when the test binary is missing); further arguments go to the test
#   binary, for example --gtest_filter=Suite.*
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true
binary="$build/bin/wendrel_tests"
if [ ! -x "$binary" ]; then
  ./scripts/setup.sh
  jobs=$(nproc 2>/dev/null || echo 2)
  [ "$jobs" -gt 4 ] && jobs=4
  cmake -S . -B "$build" -DWENDREL_WERROR=ON >/dev/null
  cmake --build "$build" -j"$jobs" --target wendrel_tests
fi

# The tests load the library and the stand-in companions from temporary
# folders; valgrind needs nothing else to find them.
exec valgrind --tool=memcheck --leak-check=full \
  --errors-for-leak-kinds=definite,possible --show-leak-kinds=definite,possible \
  --error-exitcode=1 --track-fds=no --num-callers=30 \
  --suppressions=scripts/valgrind.supp \
  "$binary" "$@"
