#!/usr/bin/env bash
# The Windows zip: made by scripts/windows/make-package.sh from the build's
# install rules, as scripts/package.sh --windows makes it, unpacked
# into a fresh folder, and pyx.exe run from there under Wine (its commands
# and the whole demo), so that a DLL or module the package lacks shows as a
# failure.
# Usage: windows_package_test.sh MAKE_PACKAGE BUILD_FOLDER TSA_SERVER WINE_RUN
#                                PREFIX
set -euo pipefail
make_package=$1 build=$2 tsa_server=$3 wine_run=$4 prefix=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/pyx-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

zip=$("$make_package" "$build" "$work/out")
mkdir "$work/fresh"
(cd "$work/fresh" && cmake -E tar xf "$zip")
top=$(ls -d "$work"/fresh/wendrelPyx-*-win64)

missing=0
for f in bin/wendrelPyx.dll bin/QorModule64.dll bin/TavloDialog64.dll \
  bin/libcrypto-3-x64.dll bin/libssl-3-x64.dll bin/legacy.dll bin/pyx.exe \
  bin/npki-keygen.exe include/wendrelPyx.h lib/libwendrelPyx.dll.a \
  lib/wendrelPyx.def; do
  if [ ! -f "$top/$f" ]; then
    echo "the package lacks $f"
    missing=1
  fi
done
[ "$missing" = 0 ] || exit 1

"$here/windows_cli_test.sh" "$wine_run" "$prefix" "$top/bin"

cat >"$work/pyx" <<EOS
#!/bin/sh
WENDREL_TSA_SERVER="$tsa_server" exec "$wine_run" "$prefix" "$top/bin/pyx.exe" "\$@"
EOS
chmod +x "$work/pyx"
"$here/demo_test.sh" "$work/pyx"
