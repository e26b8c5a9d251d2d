#!/usr/bin/env bash
# Sets up the machine, builds the project into build/ and runs the main job,
# `pyx demo`: the library end to end on a throwaway certificate.
# --windows builds the Windows side into build-windows/ and runs pyx.exe
# demo under Wine, with its Windows helpers beside it (npki-keygen.exe,
# tsa-server.exe, and openssl.exe for the checks).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--windows" ]; then
  shift
  ./scripts/windows/configure.sh
  prefix=$PWD/build-windows/wine-prefix
  trap './scripts/windows/wine-run.sh "$prefix" --stop' EXIT
  jobs=$(nproc 2>/dev/null || echo 2)
  [ "$jobs" -gt 4 ] && jobs=4
  cmake --build build-windows -j"$jobs" --target pyx npki-keygen \
    tsa-server wendrelPyx qor_engine tavlo_dialog
  status=0
  ./scripts/windows/wine-run.sh "$prefix" build-windows/bin/pyx.exe demo \
    "$@" || status=$?
  exit $status
fi

./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target pyx npki-keygen tsa-server \
  wendrelPyx qor_engine tavlo_dialog
exec build/bin/pyx demo "$@"
