#!/usr/bin/env bash
# Installs the Windows build into a temporary prefix and checks the tree a
# Windows developer gets: exactly the DLL, the mingw import library, the
# module-definition file, the MSVC import library, the header, the package
# files, README.txt and the licences. Then links a small program three
# times, with the installed mingw import library, with the installed MSVC
# one and with an import library made from the installed wendrelPyx.def
# (what `lib /def:` does), and runs each under Wine with the recording
# companions beside the installed DLL.
#   install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER DLLTOOL ENGINE_DLL
#                   DIALOG_DLL EMULATOR...
set -euo pipefail
build=$1
source=$2
cc=$3
dlltool=$4
engine=$5
dialog=$6
shift 6
emulator=("$@")

work=$(mktemp -d "${TMPDIR:-/tmp}/wendrel-win-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; exit 1; }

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
# A Release install is stripped, each binary's debug information beside it
# in bin/.debug.
if grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"; then
  expected=$(printf '%s\n' "$expected" \
    $(grep '^bin/' <<<"$expected" | sed 's|^bin/\(.*\)|bin/.debug/\1.debug|') |
    LC_ALL=C sort)
fi
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$installed" != "$expected" ]; then
  echo "FAIL: the installed tree differs (< expected, > installed):"
  diff <(echo "$expected") <(echo "$installed") || true
  exit 1
fi
cmp "$source/src/wendrelPyx.def" "$prefix/lib/wendrelPyx.def" ||
  { echo "FAIL: the installed wendrelPyx.def is not the library's"; exit 1; }
grep -q 'IMPORTED_IMPLIB "${_wendrel_prefix}/lib/libwendrelPyx.dll.a"' \
  "$prefix/lib/cmake/wendrelPyx/wendrelPyxConfig.cmake" ||
  { echo "FAIL: the CMake package names no import library"; exit 1; }

cat >"$work/hello.c" <<'C'
#include <stdio.h>
#include <string.h>
#include <wendrelPyx.h>

int main(void) {
  if (Initialize() != 0) {
    printf("Initialize failed: %d\n", GetLastErrorCode());
    return 1;
  }
  char* id = LoadUserKeyCert("CERT", "KEY", "", "", "password");
  char* signature = id != NULL ? GenerateDigitalSignature("SHA256", "t") : NULL;
  int ok = signature != NULL && GetLastErrorCode() == 0;
  printf("signed: %s\n", ok ? "yes" : "no");
  MEMFree(signature);
  MEMFree(id);
  Destroy();
  return ok ? 0 : 1;
}
C

# The program lies beside the DLL and its companions, as an application's
# files do.
bin=$prefix/bin
cp "$engine" "$bin/QorModule64.dll"
cp "$dialog" "$bin/TavloDialog64.dll"
"$cc" -Wall -Werror -I"$prefix/include" -o "$bin/hello-implib.exe" \
  "$work/hello.c" -L"$prefix/lib" -lwendrelPyx
"$dlltool" -d "$prefix/lib/wendrelPyx.def" -D wendrelPyx.dll \
  -l "$work/from-def.lib"
"$cc" -Wall -Werror -I"$prefix/include" -o "$bin/hello-def.exe" \
  "$work/hello.c" "$work/from-def.lib"
# The MSVC import library, read by the mingw linker as by MSVC's: each
# name must lead to wendrelPyx.dll's export.
"$cc" -Wall -Werror -I"$prefix/include" -o "$bin/hello-msvc-lib.exe" \
  "$work/hello.c" "$prefix/lib/wendrelPyx.lib"
for program in hello-implib hello-def hello-msvc-lib; do
  out=$("${emulator[@]}" "$bin/$program.exe" | tr -d '\r')
  [ "$out" = "signed: yes" ] ||
    { echo "FAIL: $program printed: $out"; exit 1; }
done
echo "installed tree complete; linked with both import libraries and with the .def"
