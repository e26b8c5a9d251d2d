#!/usr/bin/env bash
# Formats the project's C and C++ sources with the repository's style
# (needs clang-format 15 or newer for InsertBraces; setup.sh installs it).
# With --check, lists the files that differ and fails instead.
# Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
case "$#:${1:-}" in
  0: | 1:--check) ;;
  *)
    # Anything else (a mistyped option, --help) must not rewrite the tree.
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac
tool=$(command -v clang-format-15 || command -v clang-format)
mapfile -t files < <(git ls-files '*.cc' '*.h' '*.c')
if [ "${1:-}" = "--check" ]; then
  "$tool" --dry-run --Werror "${files[@]}"
else
  "$tool" -i "${files[@]}"
fi
