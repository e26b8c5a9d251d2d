#!/usr/bin/env bash
# The Windows zip: made by scripts/windows/make-package.sh from the build's
# install rules, as scripts/package.sh --windows makes it, unpacked into a
# fresh folder, and pyx.exe run from there under Wine: its commands, and the
# whole demo with nothing but the package. The demo runs in a mount
# namespace where the Linux openssl is /dev/null and the Windows dependency
# cache and the build's bin folder are empty, so that a helper, DLL or
# module the package lacks, or a step that reached for a Linux program,
# shows as a failure. No binary of the package may refer to Wine.
# Usage: windows_package_test.sh MAKE_PACKAGE BUILD_FOLDER DEPS_PREFIX
#                                WINE_RUN PREFIX
set -euo pipefail
make_package=$1 build=$2 deps=$3 wine_run=$4 prefix=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/pyx-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "windows_package_test: $*" >&2; exit 1; }

zip=$("$make_package" "$build" "$work/out")
mkdir "$work/fresh"
(cd "$work/fresh" && cmake -E tar xf "$zip")
top=$(ls -d "$work"/fresh/wendrelPyx-*-win64)

missing=0
for f in bin/wendrelPyx.dll bin/QorModule64.dll bin/TavloDialog64.dll \
  bin/libcrypto-3-x64.dll bin/libssl-3-x64.dll bin/legacy.dll bin/pyx.exe \
  bin/npki-keygen.exe bin/tsa-server.exe bin/openssl.exe \
  include/wendrelPyx.h lib/libwendrelPyx.dll.a lib/wendrelPyx.def; do
  if [ ! -f "$top/$f" ]; then
    echo "the package lacks $f"
    missing=1
  fi
done
[ "$missing" = 0 ] || exit 1

# Wine's own entry points and the "needs Wine" excuse: nothing of the
# package may reach for them on a Windows without Wine.
for f in "$top"/bin/*.dll "$top"/bin/*.exe; do
  if grep -a -q -i -E '__wine|wine_get|wine_unix|need[s]? wine' "$f"; then
    fail "$(basename "$f") refers to Wine"
  fi
done

"$here/windows_cli_test.sh" "$wine_run" "$prefix" "$top/bin"

cat >"$work/pyx" <<EOS
#!/bin/sh
exec env -u WENDREL_NPKI_KEYGEN -u WENDREL_TSA_SERVER -u OPENSSL_MODULES \
  -u OPENSSL_CONF "$wine_run" "$prefix" "$top/bin/pyx.exe" "\$@"
EOS
chmod +x "$work/pyx"

# The namespace: root may make one itself, others through a user namespace.
hide=$work/hide.sh
cat >"$hide" <<EOS
#!/bin/sh
set -e
for p in \$(which -a openssl 2>/dev/null) /usr/bin/openssl; do
  [ -e "\$p" ] && mount --bind /dev/null "\$p"
done
[ -d "$deps" ] && mount -t tmpfs none "$deps"
mount -t tmpfs none "$build/bin"
if openssl version >/dev/null 2>&1; then
  echo "the Linux openssl still runs" >&2
  exit 1
fi
exec "$here/demo_test.sh" "$work/pyx"
EOS
chmod +x "$hide"
if [ "$(id -u)" = 0 ]; then
  unshare -m "$hide" >"$work/demo.out" 2>&1 || status=$?
else
  unshare -r -m "$hide" >"$work/demo.out" 2>&1 || status=$?
fi
cat "$work/demo.out"
[ "${status:-0}" = 0 ] || fail "the demo from the package alone failed"
grep -q "openssl: .*$(basename "$top")\\\\bin[/\\\\]openssl.exe" "$work/demo.out" ||
  fail "the demo did not use the package's openssl.exe"
grep -q "tsa-server: .*$(basename "$top")\\\\bin[/\\\\]tsa-server.exe" "$work/demo.out" ||
  fail "the demo did not use the package's tsa-server.exe"
grep -q "revocation list served at http://127.0.0.1:" "$work/demo.out" ||
  fail "the demo served no revocation list"
