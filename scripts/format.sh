#!/usr/bin/env bash
# Formats the project's C and C++ sources with the repository's style
# (needs clang-format 15 or newer for InsertBraces; setup.sh installs it).
# With --check, lists the files that differ and fails instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(command -v clang-format-15 || command -v clang-format)
mapfile -t files < <(git ls-files '*.cc' '*.h' '*.c')
if [ "${1:-}" = "--check" ]; then
  "$tool" --dry-run --Werror "${files[@]}"
else
  "$tool" -i "${files[@]}"
fi
