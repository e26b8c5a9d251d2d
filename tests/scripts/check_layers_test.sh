#!/usr/bin/env bash
# The layer check on small source trees: quiet on includes that point down,
# a failure naming the file and line on one that points up, on a bare name
# and on a room that has no place in the order.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

fresh() {
  rm -rf "$tree/src"
  mkdir -p "$tree/src/api" "$tree/src/bridge" "$tree/src/common"
  printf '#include "bridge/a.h"\n#include "common/b.h"\n#include "wendrelPyx.h"\n' \
    >"$tree/src/api/x.cc"
  printf '#include "common/b.h"\n#include "base/c.h"\n#include <string>\n' \
    >"$tree/src/bridge/a.h"
  printf '// #include "api/x.h" in a comment\n' >"$tree/src/common/b.h"
}

expect_fail() {
  local what=$1 needle=$2 out
  if out=$(python3 "$check" "$tree/src"); then
    echo "not caught: $what"
    exit 1
  fi
  if ! grep -qF "$needle" <<<"$out"; then
    echo "$what: the report does not name $needle:"
    echo "$out"
    exit 1
  fi
}

fresh
python3 "$check" "$tree/src" || { echo "a sound tree fails"; exit 1; }

fresh
printf '#include "common/b.h"\n  #  include "bridge/a.h"\n' >"$tree/src/common/y.cc"
expect_fail "common including bridge" "common/y.cc:2"

fresh
printf '#include "a.h"\n' >"$tree/src/bridge/z.cc"
expect_fail "a bare include" "bridge/z.cc:1"

fresh
mkdir -p "$tree/src/extra"
expect_fail "a room outside the order" "extra/"
echo "layer check: all cases pass"
