#!/usr/bin/env python3
"""Fails when an include in the library's sources runs up its layers.

The rooms of src/, from the top: api; root (the composition root and the
process entries); cert, sign, tsa, policy; bridge; config; common; platform.
A file may include its own room, a room of its level or one below it, the
public header and base/ (the shared system library under everything).
Every folder of src/ must have its place here.
"""
import pathlib
import re
import sys

LEVELS = [["api"], ["root"], ["cert", "sign", "tsa", "policy"], ["bridge"],
          ["config"], ["common"], ["platform"]]
RANK = {room: len(LEVELS) - i for i, rooms in enumerate(LEVELS)
        for room in rooms}
BELOW_ALL = {"base"}
PUBLIC = {"wendrelPyx.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def problems(src):
    found = []
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in RANK:
            found.append(f"{folder.name}/: a room without a place in the order")
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cc", ".h") or not path.is_file():
            continue
        rel = path.relative_to(src)
        room = rel.parts[0] if len(rel.parts) > 1 else None
        if room not in RANK:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            first = target.split("/")[0]
            if target in PUBLIC or first in BELOW_ALL:
                continue
            if "/" not in target or first not in RANK:
                found.append(f"{rel}:{number}: \"{target}\" names no room")
            elif RANK[first] > RANK[room]:
                found.append(f"{rel}:{number}: {room} includes \"{target}\","
                             f" a room above it")
    return found


def main():
    if len(sys.argv) != 2:
        print("usage: check_layers.py SRC_FOLDER", file=sys.stderr)
        return 2
    src = pathlib.Path(sys.argv[1])
    if not src.is_dir():
        print(f"{src}: not a folder", file=sys.stderr)
        return 2
    found = problems(src)
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
