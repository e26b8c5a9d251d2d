#!/usr/bin/env bash
# The Dialog library must export exactly its three ordinals.
set -euo pipefail
got=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
want="ordinal_1 ordinal_2 ordinal_3 "
if [ "$got" != "$want" ]; then
  echo "exported: $got"
  echo "expected: $want"
  exit 1
fi
echo "exports ok"
