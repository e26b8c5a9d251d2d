#!/usr/bin/env bash
# Builds the test TSA server for the Linux side of the machine, which the
# Windows demo under Wine starts on loopback (it is no Windows program), into
# build-windows/linux-helpers; prints its path on standard output.
# Usage: scripts/windows/linux-tsa-server.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-windows/linux-helpers
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S "$root" -B "$build" -DWENDREL_WERROR=ON -DWENDREL_TESTS=OFF \
  -DWENDREL_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target tsa-server >&2
echo "$build/bin/tsa-server"
