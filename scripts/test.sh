#!/usr/bin/env bash
# Sets up the machine, builds everything with warnings as errors and runs all
# tests. Usage: scripts/test.sh [--sanitize | --tsan | --windows]   (build
# folder: build/, build-sanitize/, build-tsan/ or build-windows/). --tsan
# runs the Engine's tests (every entry may be called from any thread) under
# ThreadSanitizer. --windows cross-compiles wendrelPyx.dll, the reference
# Engine and Dialog, pyx, npki-keygen and their tests with mingw-w64 and
# runs them under Wine (with the demo, and the zip package unpacked into a
# fresh folder).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--windows" ]; then
  build=build-windows
  jobs=$(nproc 2>/dev/null || echo 2)
  [ "$jobs" -gt 4 ] && jobs=4
  prefix=$PWD/$build/wine-prefix
  # Wine draws on no display of the caller's: the tests that show windows
  # start their own Xvfb.
  unset DISPLAY WAYLAND_DISPLAY
  ./scripts/windows/configure.sh
  trap './scripts/windows/wine-run.sh "$prefix" --stop' EXIT
  cmake --build "$build" -j"$jobs"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300
  exit 0
fi

./scripts/setup.sh

build=build
flags=(-DWENDREL_WERROR=ON)
labels=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags+=(-DWENDREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
elif [ "${1:-}" = "--tsan" ]; then
  build=build-tsan
  flags+=(-DWENDREL_TSAN=ON -DWENDREL_BENCH=OFF)
  labels=(-L engine)
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j"$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
junit=$PWD/$build/Testing/results.xml
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600 \
  --output-junit "$junit" "${labels[@]}"
# As root (CI), the tests that skip for root run again as an unprivileged
# user, and the output names them.
./scripts/unprivileged-tests.sh "$build" "$junit"
