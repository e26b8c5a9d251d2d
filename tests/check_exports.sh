#!/usr/bin/env bash
# Compares the library's dynamic symbol table with the exports the public
# header declares: nothing missing, nothing extra.
set -euo pipefail
library=$1
header=$2
expected=$(grep -E '^WENDRELPYX_API ' "$header" | grep -oE 'WENDRELPYX_API [^(]*\(' |
  sed -E 's/.*[ *]([A-Za-z0-9_]+)\($/\1/' | sort -u)
actual=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TWDBRV]$/ {print $3}' |
  sed 's/@.*//' | sort -u)
if [ "$expected" != "$actual" ]; then
  echo "exported symbols differ from the header (< header, > library):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
count=$(echo "$expected" | wc -l)
if [ "$count" -ne 41 ]; then
  echo "the header declares $count exports, not 41"
  exit 1
fi
echo "41 exports, nothing else"
