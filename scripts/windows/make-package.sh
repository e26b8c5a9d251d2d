#!/usr/bin/env bash
# Makes the Windows release package from a Release build folder: installs it
# (stripped, cmake/install.cmake) into a staging folder and zips it into
#   OUT/wendrelPyx-<version>-win64.zip        everything but debug information
#   OUT/wendrelPyx-<version>-win64-debug.zip  the debug files (bin/.debug/)
# with a .sha256 file beside each. Both zips hold the same top folder, so the
# debug zip unpacked over the package puts each debug file where the debug
# link of its binary points. Prints the main zip's path.
# Usage: scripts/windows/make-package.sh BUILD_FOLDER OUT_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" || {
  echo "make-package: $build is no Release build" >&2
  exit 1
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "make-package: no version in $build" >&2; exit 1; }
name=wendrelPyx-$version-win64

stage=$(mktemp -d "${TMPDIR:-/tmp}/wendrel-package-XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/main" "$stage/debug"
cmake --install "$build" --prefix "$stage/main/$name" >"$stage/install.log" ||
  { cat "$stage/install.log" >&2; exit 1; }
[ -d "$stage/main/$name/bin/.debug" ] || {
  echo "make-package: the install split off no debug information" >&2
  exit 1
}
mkdir -p "$stage/debug/$name/bin"
mv "$stage/main/$name/bin/.debug" "$stage/debug/$name/bin/.debug"

for part in main debug; do
  zip=$out/$name.zip
  [ "$part" = debug ] && zip=$out/$name-debug.zip
  rm -f "$zip" "$zip.sha256"
  (cd "$stage/$part" && cmake -E tar cf "$zip" --format=zip "$name")
  (cd "$out" && sha256sum "$(basename "$zip")" >"$zip.sha256")
done
echo "$out/$name.zip"
