#!/usr/bin/env bash
# Builds the libraries the Windows build needs and Debian ships no mingw
# package of, once, into a cache folder that later builds reuse:
#   JsonCpp from Debian's source package, static;
#   GoogleTest and GoogleMock from the sources of Debian's googletest package.
# Prints the prefix they are installed in on standard output (progress goes
# to standard error). Usage: scripts/windows/deps.sh
set -euo pipefail
. "$(dirname "$0")/cache.sh"
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
jsoncpp_version=$(binary_version libjsoncpp-dev)
use_prefix "prefix-gcc$compiler-jsoncpp$jsoncpp_version-gtest$gtest_version" work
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
