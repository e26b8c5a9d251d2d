#!/usr/bin/env bash
# Builds what the reference Engine needs on Windows, once, into a cache
# folder that later builds reuse (the same cache as deps.sh):
#   OpenSSL 3 from Debian's source package, as DLLs, with its legacy
#   provider module (SEED and single DES live there) and its command-line
#   program openssl.exe, with which pyx.exe demo checks its results;
#   libcurl from Debian's source package, static, HTTP and HTTPS only, on
#   that OpenSSL.
# Prints the prefix they are installed in on standard output (progress goes
# to standard error). Usage: scripts/windows/engine-deps.sh
set -euo pipefail
. "$(dirname "$0")/cache.sh"
triplet=x86_64-w64-mingw32
compiler=$($triplet-gcc-posix -dumpfullversion)
openssl_version=$(binary_version libssl-dev)
curl_version=$(binary_version libcurl4-openssl-dev)
use_prefix "engine-gcc$compiler-openssl$openssl_version-apps-curl$curl_version" \
  work-engine
. "$root/scripts/windows/debian-source.sh"
openssl_src=$(debian_source "$work" openssl)
curl_src=$(debian_source "$work" curl)

echo "windows deps: building OpenSSL (a few minutes)" >&2
# The libraries, the provider modules and the command-line program; not the
# tests. One goal at a time: two goals in one parallel make build the same
# objects twice at once.
(cd "$openssl_src" &&
  ./Configure mingw64 --cross-compile-prefix=$triplet- no-tests shared \
    --prefix="$prefix" --libdir=lib &&
  make -j"$jobs" build_libs && make -j"$jobs" build_modules &&
  make -j"$jobs" build_programs &&
  make install_dev install_modules install_runtime) >"$work/openssl.log" 2>&1 ||
  { tail -n 40 "$work/openssl.log" >&2; exit 1; }

echo "windows deps: building libcurl" >&2
cmake -S "$curl_src" -B "$work/build-curl" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
  -DWENDREL_WINDOWS_DEPS="$prefix" -DOPENSSL_ROOT_DIR="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
  -DENABLE_MANUAL=OFF -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON \
  -DCURL_USE_SCHANNEL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
  -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF \
  -DCURL_ZSTD=OFF -DENABLE_UNIX_SOCKETS=OFF >"$work/curl.log" 2>&1 &&
  cmake --build "$work/build-curl" -j"$jobs" >>"$work/curl.log" 2>&1 &&
  cmake --install "$work/build-curl" >>"$work/curl.log" 2>&1 ||
  { tail -n 40 "$work/curl.log" >&2; exit 1; }

touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
