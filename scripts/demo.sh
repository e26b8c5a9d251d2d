#!/usr/bin/env bash
# Sets up the machine, builds the project into build/ and runs the main job,
# `pyx demo`: the library end to end on a throwaway certificate.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target pyx npki-keygen tsa-server \
  wendrelPyx qor_engine tavlo_dialog
exec build/bin/pyx demo "$@"
