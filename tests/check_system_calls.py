#!/usr/bin/env python3
"""Fails when a system interface that base/ wraps is called outside base/.

Text conversion (iconv, MultiByteToWideChar, WideCharToMultiByte), the module
that holds an address (dladdr, GetModuleHandleExW) and the replacement of a
file (MoveFileExW) are written once, in base/. Tests, benchmarks and fuzz
targets may use them to check base/ against the system. Comments and string
literals do not count.
"""
import pathlib
import re
import sys

NAMES = re.compile(r"\b(iconv(?:_open|_close)?|dladdr1?|MultiByteToWideChar|"
                   r"WideCharToMultiByte|GetModuleHandleExW|MoveFileExW)\b")
SOURCES = {".c", ".cc", ".cpp", ".h", ".hpp"}
EXEMPT_TOP = {"base", "bench", "fuzz", "build"}
EXEMPT_FOLDER = {"tests"}
# Comments, then string and character literals, replaced by blanks of the
# same length so that line numbers stay right.
CODE_NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'
                        r"'(?:\\.|[^'\\\n])*'", re.S)


def code_only(text):
    return CODE_NOISE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def exempt(rel):
    parts = rel.parts
    return (parts[0] in EXEMPT_TOP or parts[0].startswith("build") or
            any(p in EXEMPT_FOLDER for p in parts[:-1]))


def problems(root):
    found = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        rel = path.relative_to(root)
        if exempt(rel):
            continue
        text = code_only(path.read_text(encoding="utf-8", errors="replace"))
        for number, line in enumerate(text.splitlines(), 1):
            for match in NAMES.finditer(line):
                found.append(f"{rel}:{number}: {match.group(1)} outside base/")
    return found


def main():
    if len(sys.argv) != 2:
        print("usage: check_system_calls.py SOURCE_ROOT", file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    if not root.is_dir():
        print(f"{root}: not a folder", file=sys.stderr)
        return 2
    found = problems(root)
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
