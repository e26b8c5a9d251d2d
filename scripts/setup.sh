#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need;
# with --windows also the cross-compiler for Windows and Wine.
# Idempotent and quiet when everything is present. slapd and stunnel4 serve
# the network tests, which start their own instances on loopback ports; a
# system instance that the packages may start is not used.
# python3-cryptography is the per-call reference of the Python package's
# benchmark.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libjsoncpp-dev libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev openssl libcurl4-openssl-dev
  slapd stunnel4
  clang libclang-rt-14-dev clang-format-15 valgrind python3
  python3-pytest python3-venv python3-setuptools python3-cryptography
  help2man
)
# The Windows build: mingw-w64 with the posix thread model, Wine (64-bit
# only, no i386 architecture needed), dpkg-dev for unpacking JsonCpp's
# Debian sources, googletest for the GoogleTest sources and llvm for
# llvm-dlltool, which makes the package's MSVC import library; Xvfb (with
# xauth for xvfb-run), ImageMagick's import and a Hangul font for the
# selection window's tests and screenshot.
WINDOWS_PACKAGES=(
  mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  wine wine64 dpkg-dev googletest llvm
  xvfb xauth imagemagick fonts-nanum
)
if [ "${1:-}" = "--windows" ]; then
  PACKAGES+=("${WINDOWS_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q >/dev/null
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
