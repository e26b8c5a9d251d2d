#!/usr/bin/env python3
"""Reads an MSVC import library (an ar archive of short import members) and
compares it with the library's ordinal table: each of the 41 exports
imported by its name from wendrelPyx.dll, for x64 code, with its ordinal as
the hint, and nothing else imported.
Usage: check_import_library.py LIB TABLE"""
import struct
import sys

MACHINE_AMD64 = 0x8664
IMPORT_CODE = 0
IMPORT_NAME = 1


def members(data):
    if not data.startswith(b"!<arch>\n"):
        raise SystemExit("not an ar archive")
    at = 8
    while at + 60 <= len(data):
        header = data[at:at + 60]
        if header[58:60] != b"`\n":
            raise SystemExit("broken member header at %d" % at)
        size = int(header[48:58].decode("ascii").strip())
        yield data[at + 60:at + 60 + size]
        at += 60 + size + (size & 1)


def short_imports(data):
    for member in members(data):
        if len(member) < 20:
            continue
        sig1, sig2, version, machine, _, size, hint, flags = struct.unpack_from(
            "<HHHHIIHH", member)
        # Version 0 tells an import header from an anonymous object's.
        if sig1 != 0 or sig2 != 0xFFFF or version != 0:
            continue
        symbol, dll = member[20:20 + size].split(b"\0")[:2]
        yield (symbol.decode("ascii"), dll.decode("ascii"), machine, hint,
               flags & 3, (flags >> 2) & 7)


def main():
    lib, table = sys.argv[1], sys.argv[2]
    with open(table) as f:
        expected = {int(n): name for n, name in (l.split() for l in f if l.strip())}
    with open(lib, "rb") as f:
        found = list(short_imports(f.read()))
    problems = []
    by_name = {}
    for symbol, dll, machine, hint, kind, name_type in found:
        if symbol in by_name:
            problems.append("%s imported twice" % symbol)
        by_name[symbol] = hint
        if dll != "wendrelPyx.dll":
            problems.append("%s comes from %s" % (symbol, dll))
        if machine != MACHINE_AMD64:
            problems.append("%s is for machine 0x%x" % (symbol, machine))
        if kind != IMPORT_CODE or name_type != IMPORT_NAME:
            problems.append("%s is not code imported by its name" % symbol)
    for ordinal, name in sorted(expected.items()):
        if name not in by_name:
            problems.append("%s (@%d) is missing" % (name, ordinal))
        elif by_name[name] != ordinal:
            problems.append("%s has hint %d, not its ordinal %d" %
                            (name, by_name[name], ordinal))
    for name in sorted(set(by_name) - set(expected.values())):
        problems.append("%s is no export of the library" % name)
    if problems:
        print("\n".join(problems))
        return 1
    print("%d imports from wendrelPyx.dll, each at its ordinal" % len(by_name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
