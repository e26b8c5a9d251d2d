#!/usr/bin/env bash
# The system-call check on small source trees: quiet when the wrapped calls
# are made in base/, tests or benchmarks, or only named in comments and
# strings; a failure naming the file and line of a call anywhere else.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

fresh() {
  rm -rf "$tree"/*
  mkdir -p "$tree/base/src" "$tree/src/platform" "$tree/tools/x/tests" \
    "$tree/bench"
  printf 'size_t n = iconv(cd, &in, &left, &out, &room);\n' \
    >"$tree/base/src/posix_text.cc"
  printf 'void* p; Dl_info i; dladdr(p, &i);\n' >"$tree/tools/x/tests/t.cc"
  printf 'MoveFileExW(a, b, 0);\n' >"$tree/bench/b.cc"
  printf '// iconv, dladdr and MoveFileExW live in base/\n/* WideCharToMultiByte\n*/ const char* s = "MultiByteToWideChar(";\n' \
    >"$tree/src/platform/posix_text.cc"
}

expect_fail() {
  local what=$1 needle=$2 out
  if out=$(python3 "$check" "$tree"); then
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
python3 "$check" "$tree" || { echo "a sound tree fails"; exit 1; }

while IFS='|' read -r what file text needle; do
  fresh
  mkdir -p "$(dirname "$tree/$file")"
  printf '%b' "$text" >"$tree/$file"
  expect_fail "$what" "$needle"
done <<'CASES'
iconv in the library|src/platform/win.cc|int a;\n  ::iconv(cd, 0, 0, 0, 0);\n|src/platform/win.cc:2: iconv
dladdr in a tool|tools/x/src/m.cc|dladdr(p, &info);|tools/x/src/m.cc:1: dladdr
a wide call in a header|companions/e/src/w.h|inline int f() { return MultiByteToWideChar(0, 0, 0, 0, 0, 0); }|MultiByteToWideChar
MoveFileExW after a comment|src/x.cc|/* a */ MoveFileExW(a, b, 0);|src/x.cc:1: MoveFileExW
GetModuleHandleExW in the Dialog|companions/d/src/h.cc|GetModuleHandleExW(0, 0, &m);|GetModuleHandleExW
CASES
echo "system-call check: all cases pass"
