#!/usr/bin/env bash
# The release package as scripts/package.sh --windows makes it, from this
# Release build: the main zip at most 12 MiB with exactly the package's
# files, README.txt and LICENSE.txt at its top, every DLL and EXE stripped
# with its debug file in the debug zip only, the MSVC import library holding
# the 41 exports at their ordinals, and a version resource in every DLL and
# EXE as Explorer reads it (under Wine).
#   release_package_test.sh SOURCE_DIR BUILD_DIR OBJDUMP VERSION_PROBE
#                           EMULATOR...
set -euo pipefail
source=$1 build=$2 objdump=$3 probe=$4
shift 4
emulator=("$@")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/wendrel-release-XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

zip=$("$source/scripts/windows/make-package.sh" "$build" "$work/dist")
name=$(basename "$zip" .zip)
version=${name#wendrelPyx-}
version=${version%-win64}
debug_zip=$work/dist/$name-debug.zip
for z in "$zip" "$debug_zip"; do
  (cd "$work/dist" && sha256sum --quiet -c "$(basename "$z").sha256") ||
    fail "$(basename "$z") does not match its .sha256"
done
size=$(stat -c %s "$zip")
[ "$size" -le $((12 * 1024 * 1024)) ] ||
  fail "the zip is $size bytes, more than 12 MiB"

mkdir "$work/main" "$work/debug"
(cd "$work/main" && cmake -E tar xf "$zip")
(cd "$work/debug" && cmake -E tar xf "$debug_zip")
[ "$(ls "$work/main")" = "$name" ] || fail "the zip's top is not $name/"
top=$work/main/$name

expected="LICENSE.txt
README.txt
bin/QorModule64.dll
bin/TavloDialog64.dll
bin/legacy.dll
bin/libcrypto-3-x64.dll
bin/libssl-3-x64.dll
bin/npki-keygen.exe
bin/openssl.exe
bin/pyx.exe
bin/tsa-server.exe
bin/wendrelPyx.dll
include/wendrelPyx.h
lib/cmake/wendrelPyx/wendrelPyxConfig.cmake
lib/cmake/wendrelPyx/wendrelPyxConfigVersion.cmake
lib/libwendrelPyx.dll.a
lib/pkgconfig/wendrelPyx.pc
lib/wendrelPyx.def
lib/wendrelPyx.lib
licenses/curl.txt
licenses/gcc-runtime.txt
licenses/jsoncpp.txt
licenses/mingw-w64.txt
licenses/openssl-apache-2.0.txt
licenses/openssl.txt"
packed=$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$packed" = "$expected" ] || {
  fail "the package's files differ (< expected, > packed):"
  diff <(echo "$expected") <(echo "$packed") || true
}

# README.txt: Windows line ends, the demo, both ways of linking, and every
# file of bin and lib's top named.
readme=$top/README.txt
if [ "$(grep -c $'\r$' "$readme")" != "$(wc -l <"$readme")" ]; then
  fail "README.txt has lines without a Windows line end"
fi
for needed in "pyx.exe demo" "libwendrelPyx.dll.a" "wendrelPyx.lib" \
  "$name-debug.zip" $(cd "$top" && ls bin lib | grep '\.'); do
  grep -qF -- "$needed" "$readme" || fail "README.txt does not name $needed"
done
# LICENSE.txt: the repository's, whose terms are the Python package's.
cmp -s <(tr -d '\r' <"$top/LICENSE.txt") "$source/LICENSE.txt" ||
  fail "LICENSE.txt is not the repository's"
terms=$(sed -n 's/^license = { text = "\(.*\)" }$/\1/p' \
  "$source/python/pyproject.toml")
[ -n "$terms" ] && grep -qi -- "$terms" "$top/LICENSE.txt" ||
  fail "LICENSE.txt does not state the Python package's terms ($terms)"

# Debug information: in the debug zip only, where each debug link points.
[ -z "$(cd "$top" && find . -name '*.debug' -o -name .debug)" ] ||
  fail "the main zip holds debug files"
python3 "$here/check_debug_split.py" "$objdump" "$top/bin" \
  "$work/debug/$name/bin/.debug" || status=1

python3 "$here/check_import_library.py" "$top/lib/wendrelPyx.lib" \
  "$here/export_table.txt" || status=1

# Version resources: ours name the product and this version; OpenSSL's DLLs
# and openssl.exe keep their own.
mapfile -t binaries < <(cd "$top/bin" && ls -- *.dll *.exe)
info=$("${emulator[@]}" "$probe" "${binaries[@]/#/$top/bin/}" | tr -d '\r') ||
  { fail "version_probe failed:"; echo "$info"; }
for b in "${binaries[@]}"; do
  value() { sed -n "s/^$b|$1=//p" <<<"$info"; }
  for key in FileVersion ProductVersion ProductName FileDescription; do
    [ -n "$(value "$key")" ] || fail "$b has no $key"
  done
  case $b in
    libcrypto-3-x64.dll | libssl-3-x64.dll | legacy.dll | openssl.exe) continue ;;
  esac
  [ "$(value fixed)" = "$version.0|$version.0" ] ||
    fail "$b: version numbers $(value fixed), not $version.0"
  [ "$(value FileVersion)|$(value ProductVersion)" = "$version|$version" ] ||
    fail "$b: FileVersion/ProductVersion $(value FileVersion)/$(value ProductVersion)"
  [ "$(value ProductName)" = wendrelPyx ] ||
    fail "$b: ProductName $(value ProductName)"
  [ "$(value OriginalFilename)" = "$b" ] ||
    fail "$b: OriginalFilename $(value OriginalFilename)"
done
[ "$status" -eq 0 ] && echo "release package $name: $size bytes, complete"
exit "$status"
