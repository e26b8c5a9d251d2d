#!/usr/bin/env python3
"""Checks that every DLL and EXE of an unpacked package is stripped and finds
its debug information where its debug link points: no .debug_* section of
its own, a .gnu_debuglink naming NAME.debug whose CRC-32 is that of
DEBUG_DIR/NAME.debug, and that file holding the DWARF .debug_info. Every
debug file belongs to one of the binaries.
Usage: check_debug_split.py OBJDUMP BIN_DIR DEBUG_DIR"""
import os
import re
import subprocess
import sys
import zlib


def sections(objdump, path):
    out = subprocess.run([objdump, "-h", path], check=True, capture_output=True,
                         text=True).stdout
    return set(re.findall(r"^\s*\d+\s+(\S+)", out, re.M))


def debug_link(objdump, path):
    out = subprocess.run([objdump, "-s", "-j", ".gnu_debuglink", path],
                         check=True, capture_output=True, text=True).stdout
    data = b""
    for line in out.splitlines():
        m = re.match(r"^\s[0-9a-f]+((?: [0-9a-f]{1,8}){1,4})", line)
        if m:
            data += bytes.fromhex(m.group(1).replace(" ", ""))
    name, _, rest = data.partition(b"\0")
    crc_at = (len(name) + 4) & ~3
    return name.decode(), int.from_bytes(data[crc_at:crc_at + 4], "little")


def main():
    objdump, bin_dir, debug_dir = sys.argv[1:4]
    binaries = sorted(n for n in os.listdir(bin_dir)
                      if n.lower().endswith((".dll", ".exe")))
    problems = []
    for name in binaries:
        path = os.path.join(bin_dir, name)
        own = sections(objdump, path)
        kept = sorted(s for s in own if s.startswith(".debug"))
        if kept:
            problems.append("%s keeps %s" % (name, ", ".join(kept)))
        if ".gnu_debuglink" not in own:
            problems.append("%s has no debug link" % name)
            continue
        link, crc = debug_link(objdump, path)
        if link != name + ".debug":
            problems.append("%s links to %s" % (name, link))
            continue
        debug = os.path.join(debug_dir, link)
        if not os.path.isfile(debug):
            problems.append("%s: %s is not in the debug archive" % (name, link))
            continue
        with open(debug, "rb") as f:
            if zlib.crc32(f.read()) != crc:
                problems.append("%s: %s is of another build" % (name, link))
        if ".debug_info" not in sections(objdump, debug):
            problems.append("%s holds no .debug_info" % link)
    extra = sorted(set(os.listdir(debug_dir)) -
                   {n + ".debug" for n in binaries})
    if extra:
        problems.append("debug files of no binary: " + ", ".join(extra))
    if problems:
        print("\n".join(problems))
        return 1
    print("%d binaries stripped, each with its debug file" % len(binaries))
    return 0


if __name__ == "__main__":
    sys.exit(main())
