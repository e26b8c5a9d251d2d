#!/usr/bin/env bash
# Sets up the machine, builds everything with warnings as errors and runs all
# tests. Usage: scripts/test.sh [--sanitize]   (build folder: build/ or
# build-sanitize/)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

build=build
flags=(-DWENDREL_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags+=(-DWENDREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j"$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600
