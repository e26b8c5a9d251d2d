#!/usr/bin/env bash
# Makes the release package. Usage: scripts/package.sh --windows
# Sets up the machine, builds the Windows side into build-windows/ as Release
# (mingw-w64, scripts/windows/configure.sh) and leaves in dist/
#   wendrelPyx-<version>-win64.zip        the package (README.txt at its top)
#   wendrelPyx-<version>-win64-debug.zip  the debug information it lacks
# with their SHA-256 sums. The zip is what scripts/test.sh --windows tests.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != "--windows" ]; then
  echo "usage: scripts/package.sh --windows" >&2
  exit 2
fi
./scripts/windows/configure.sh
trap './scripts/windows/wine-run.sh "$PWD/build-windows/wine-prefix" --stop' EXIT
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake --build build-windows -j"$jobs" --target wendrel_package_contents
zip=$(./scripts/windows/make-package.sh build-windows dist)
ls -l "$zip" "${zip%.zip}-debug.zip"
