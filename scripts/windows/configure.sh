#!/usr/bin/env bash
# Configures the Windows build in build-windows/ (mingw-w64, the Windows
# dependencies from their cache) and starts its Wine server. Used by
# scripts/test.sh --windows, scripts/demo.sh --windows and
# scripts/package.sh --windows. Usage: scripts/windows/configure.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/setup.sh --windows
deps=$(./scripts/windows/deps.sh)
engine_deps=$(./scripts/windows/engine-deps.sh)
# Built as Release, as the package ships it, with debug information that
# the install splits off into files of their own: the tests run on the very
# binaries the zip holds. -O2 rather than CMake's -O3: a smaller zip, and
# the compile time of the former RelWithDebInfo build (on two cores -O3
# took 4 min 50 s for configure and build instead of 3 min 40 s).
release="-O2 -DNDEBUG -g"
cmake -S . -B build-windows -DWENDREL_WERROR=ON -DWENDREL_COMPANIONS=ON \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$release" \
  -DCMAKE_CXX_FLAGS_RELEASE="$release" -DCMAKE_C_FLAGS= -DCMAKE_CXX_FLAGS= \
  -DWENDREL_BENCH=OFF \
  -DCMAKE_TOOLCHAIN_FILE=cmake/windows/mingw-w64-x86_64.cmake \
  -DWENDREL_WINDOWS_DEPS="$deps" \
  -DWENDREL_WINDOWS_ENGINE_DEPS="$engine_deps" >/dev/null
# One Wine server serves the build (which lists the GoogleTest cases by
# running the suites under Wine), every test and the demo.
./scripts/windows/wine-run.sh "$PWD/build-windows/wine-prefix" --init
