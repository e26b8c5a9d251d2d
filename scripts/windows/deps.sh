#!/usr/bin/env bash
# Builds the libraries the Windows build needs and Debian ships no mingw
# package of, once, into a cache folder that later builds reuse:
#   JsonCpp from Debian's source package, static;
#   GoogleTest and GoogleMock from the sources of Debian's googletest package.
# Prints the prefix they are installed in on standard output (progress goes
# to standard error). Usage: scripts/windows/deps.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
toolchain=$root/cmake/windows/mingw-w64-x86_64.cmake
cache=${WENDREL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/wendrelpyx-windows}
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
jsoncpp_version=$(apt-cache show --no-all-versions libjsoncpp-dev |
  sed -n 's/^Version: //p' | head -n1)
# A new compiler or a new source version makes a new prefix.
prefix=$cache/prefix-gcc$compiler-jsoncpp$jsoncpp_version-gtest$gtest_version
prefix=${prefix//[:~+]/_}
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6
work=$cache/work
rm -rf "$work" "$prefix"
mkdir -p "$work"
. "$root/scripts/windows/debian-source.sh"
jsoncpp_src=$(debian_source "$work" libjsoncpp)

echo "windows deps: building JsonCpp" >&2
cmake -S "$jsoncpp_src" -B "$work/build-jsoncpp" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
  -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
  -DJSONCPP_WITH_EXAMPLE=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=ON \
  -DJSONCPP_WITH_CMAKE_PACKAGE=ON >"$work/jsoncpp.log" 2>&1 &&
  cmake --build "$work/build-jsoncpp" -j"$jobs" >>"$work/jsoncpp.log" 2>&1 &&
  cmake --install "$work/build-jsoncpp" >>"$work/jsoncpp.log" 2>&1 ||
  { tail -n 40 "$work/jsoncpp.log" >&2; exit 1; }

echo "windows deps: building GoogleTest" >&2
cmake -S /usr/src/googletest -B "$work/build-gtest" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
  -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >"$work/gtest.log" 2>&1 &&
  cmake --build "$work/build-gtest" -j"$jobs" >>"$work/gtest.log" 2>&1 &&
  cmake --install "$work/build-gtest" >>"$work/gtest.log" 2>&1 ||
  { tail -n 40 "$work/gtest.log" >&2; exit 1; }

touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
