#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and builds a small outside
# program against it twice, with pkg-config and with find_package, then runs
# both and the installed pyx.
#   install_test.sh BUILD_DIR C_COMPILER SANITIZE(ON|OFF)
set -euo pipefail
build=$1
cc=$2
sanitize=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/wendrel-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

libdir=$(dirname "$(find "$prefix" -name libwendrelPyx.so -print -quit)")
[ -n "$libdir" ] && [ -f "$libdir/libwendrelPyx.so" ] || {
  echo "FAIL: libwendrelPyx.so was not installed"; cat "$work/install.log"; exit 1; }
for f in QorModule64.dll TavloDialog64.dll pkgconfig/wendrelPyx.pc \
         cmake/wendrelPyx/wendrelPyxConfig.cmake; do
  [ -f "$libdir/$f" ] || { echo "FAIL: $f is not in $libdir"; exit 1; }
done
[ -f "$prefix/include/wendrelPyx.h" ] || { echo "FAIL: no header"; exit 1; }
[ -x "$prefix/bin/pyx" ] || { echo "FAIL: no pyx"; exit 1; }
# Man pages made from the programs' help, and pyx's bash completion.
for f in share/man/man1/pyx.1 share/man/man1/npki-keygen.1 \
         share/bash-completion/completions/pyx; do
  [ -s "$prefix/$f" ] || { echo "FAIL: $f was not installed"; exit 1; }
done
grep -q '^\.SS "pyx verify-file"' "$prefix/share/man/man1/pyx.1" ||
  { echo "FAIL: the pyx man page lacks the commands' options"; exit 1; }

# A versioned library with its SONAME, reached through its links.
real=$(readlink -f "$libdir/libwendrelPyx.so")
case "$real" in
  */libwendrelPyx.so.1.*) ;;
  *) echo "FAIL: libwendrelPyx.so points to $real, not a versioned file"; exit 1 ;;
esac
[ "$(readlink -f "$libdir/libwendrelPyx.so.1")" = "$real" ] ||
  { echo "FAIL: no libwendrelPyx.so.1 link"; exit 1; }
readelf -d "$real" | grep 'SONAME.*\[libwendrelPyx\.so\.1\]' >/dev/null ||
  { echo "FAIL: SONAME is not libwendrelPyx.so.1"; readelf -d "$real"; exit 1; }
# Installed programs find the library relative to themselves.
readelf -d "$prefix/bin/pyx" | grep -E '(RUNPATH|RPATH).*\$ORIGIN/\.\./lib' >/dev/null ||
  { echo "FAIL: pyx has no \$ORIGIN/../lib run path"; readelf -d "$prefix/bin/pyx"; exit 1; }
# The test TSA server is no user program.
[ ! -e "$prefix/bin/tsa-server" ] ||
  { echo "FAIL: tsa-server installed into bin"; exit 1; }

extra=()
if [ "$sanitize" = ON ]; then
  extra=(-fsanitize=address,undefined)
  # clang keeps the sanitizer runtimes out of shared libraries: a C host
  # must bring in the C++ parts that the library's checks call.
  if "$cc" --version | grep -i clang >/dev/null; then
    extra+=(-fsanitize-link-c++-runtime -lstdc++)
  fi
fi

cat >"$work/hello.c" <<'C'
#include <stdio.h>
#include <wendrelPyx.h>

int main(void) {
  uint32_t rc = Initialize();
  if (rc != 0) {
    printf("Initialize failed: %u (last error %d)\n", rc, GetLastErrorCode());
    Destroy();
    return 1;
  }
  if (SetCharset("UTF-8", "UTF-8") != 0) {
    printf("SetCharset failed: %d\n", GetLastErrorCode());
    Destroy();
    return 1;
  }
  char* msg = GetLastErrorMsg();
  printf("Initialize: 0, last error %d, message %s\n", GetLastErrorCode(),
         msg != NULL ? "present" : "missing");
  MEMFree(msg);
  Destroy();
  return msg != NULL ? 0 : 1;
}
C

# pkg-config, with nothing but the installed tree on its path.
flags=$(PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR="$libdir/pkgconfig" \
        pkg-config --cflags --libs wendrelPyx)
"$cc" "${extra[@]}" -Wall -Werror -o "$work/hello-pc" "$work/hello.c" $flags \
  -Wl,-rpath,"$libdir"
"$work/hello-pc" | tee "$work/pc.out"
grep -q "Initialize: 0" "$work/pc.out"

# find_package, from a project of its own.
mkdir -p "$work/proj"
cp "$work/hello.c" "$work/proj/"
cat >"$work/proj/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(outside C)
find_package(wendrelPyx 1 REQUIRED)
add_executable(hello hello.c)
target_link_libraries(hello PRIVATE wendrelPyx::wendrelPyx)
CM
cmake -S "$work/proj" -B "$work/proj/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="${extra[*]}" >"$work/cm.log" ||
  { cat "$work/cm.log"; exit 1; }
cmake --build "$work/proj/build" >"$work/build.log" ||
  { cat "$work/build.log"; exit 1; }
"$work/proj/build/hello" | tee "$work/cm.out"
grep -q "Initialize: 0" "$work/cm.out"

# The installed pyx finds its library, which finds the Engine beside it.
printf '00112233445566778899aabbccddeeff' >"$work/key"
ct=$("$prefix/bin/pyx" encrypt --algorithm SEED-CBC --key-file "$work/key" \
      --iv 000102030405060708090a0b0c0d0e0f --text "installed" --hex)
pt=$("$prefix/bin/pyx" decrypt --algorithm SEED-CBC --key-file "$work/key" \
      --iv 000102030405060708090a0b0c0d0e0f --text "$ct" --in-hex)
[ "$pt" = installed ] || { echo "FAIL: installed pyx round trip gave '$pt'"; exit 1; }
# The main job runs from the installed tree too, with its helpers beside pyx.
if [ -x "$prefix/bin/npki-keygen" ] &&
   [ -x "$prefix/libexec/wendrelPyx/tsa-server" ]; then
  "$prefix/bin/pyx" demo >"$work/demo.out" 2>"$work/demo.err" || {
    echo "FAIL: installed pyx demo"; cat "$work/demo.out" "$work/demo.err"; exit 1; }
  tail -1 "$work/demo.out"
fi
# Reached through a link in another folder, the library still finds its
# companions beside its real file.
mkdir -p "$work/elsewhere"
ln -s "$real" "$work/elsewhere/libwendrelPyx.so.1"
"$cc" "${extra[@]}" -o "$work/hello-link" "$work/hello.c" \
  -I"$prefix/include" "$work/elsewhere/libwendrelPyx.so.1" \
  -Wl,-rpath,"$work/elsewhere"
"$work/hello-link" | tee "$work/link.out"
grep -q "Initialize: 0" "$work/link.out" ||
  { echo "FAIL: through a link the companions were not found"; exit 1; }

# The Release strip step: debug information moves into .debug/, the file
# keeps a debug link and loses its debug sections.
if command -v objcopy >/dev/null && command -v strip >/dev/null; then
  mkdir -p "$work/strip"
  cp "$real" "$work/strip/libcopy.so"
  cmake -DFILE="$work/strip/libcopy.so" -DOBJCOPY=objcopy -DSTRIP=strip \
    -P "$(dirname "$0")/../../../cmake/strip_installed.cmake" >/dev/null
  readelf -S "$work/strip/libcopy.so" | grep '\.gnu_debuglink' >/dev/null ||
    { echo "FAIL: no debug link after stripping"; exit 1; }
  if readelf -S "$work/strip/libcopy.so" | grep '\.debug_info' >/dev/null; then
    echo "FAIL: debug information left in the stripped file"; exit 1
  fi
  if readelf -S "$real" | grep '\.debug_info' >/dev/null; then
    readelf -S "$work/strip/.debug/libcopy.so.debug" | grep '\.debug_info' >/dev/null ||
      { echo "FAIL: the debug file holds no debug information"; exit 1; }
  fi
fi
echo "install test passed"
