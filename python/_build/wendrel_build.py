"""The package's build backend (PEP 517), standard library only, so that
``pip install ./python`` works offline with any Python >= 3.9, with or
without setuptools and wheel.

It builds a pure-Python wheel of ``wendrelpyx`` (and an sdist); the name,
version, summary and Python requirement are read from pyproject.toml's
[project] table.
"""

from __future__ import annotations

import base64
import hashlib
import io
import re
import tarfile
import time
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PACKAGE = "wendrelpyx"
TAG = "py3-none-any"


def _project() -> dict:
    text = (ROOT / "pyproject.toml").read_text(encoding="utf-8")
    table = re.search(r"^\[project\]\s*$(.*?)(?=^\[|\Z)", text, re.M | re.S)
    if table is None:
        raise RuntimeError("pyproject.toml has no [project] table")
    values = {}
    for key in ("name", "version", "description", "requires-python"):
        found = re.search(rf'^{re.escape(key)}\s*=\s*"([^"]*)"', table.group(1),
                          re.M)
        if found:
            values[key] = found.group(1)
    return values


def _metadata() -> str:
    project = _project()
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}",
             f"Version: {project['version']}"]
    if "description" in project:
        lines.append(f"Summary: {project['description']}")
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    readme = ROOT / "README.md"
    lines.append("Description-Content-Type: text/markdown")
    body = readme.read_text(encoding="utf-8") if readme.is_file() else ""
    return "\n".join(lines) + "\n\n" + body


def _files() -> list[Path]:
    folder = ROOT / PACKAGE
    return sorted(p for p in folder.rglob("*")
                  if p.is_file() and "__pycache__" not in p.parts
                  and p.suffix not in (".pyc", ".pyo"))


def _dist_info() -> str:
    project = _project()
    return f"{project['name']}-{project['version']}.dist-info"


def _record_hash(data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest())
    return "sha256=" + digest.rstrip(b"=").decode("ascii")


def _write_wheel(wheel_directory: str, editable: bool) -> str:
    project = _project()
    name = f"{project['name']}-{project['version']}-{TAG}.whl"
    info = _dist_info()
    entries: list[tuple[str, bytes]] = []
    if editable:
        entries.append((f"__editable__.{project['name']}.pth",
                        (str(ROOT) + "\n").encode("utf-8")))
    else:
        for path in _files():
            entries.append((path.relative_to(ROOT).as_posix(),
                            path.read_bytes()))
    entries.append((f"{info}/METADATA", _metadata().encode("utf-8")))
    entries.append((f"{info}/WHEEL", (
        "Wheel-Version: 1.0\nGenerator: wendrel_build\n"
        f"Root-Is-Purelib: true\nTag: {TAG}\n").encode("ascii")))
    entries.append((f"{info}/top_level.txt", f"{PACKAGE}\n".encode("ascii")))
    record = "".join(f"{n},{_record_hash(d)},{len(d)}\n" for n, d in entries)
    record += f"{info}/RECORD,,\n"
    entries.append((f"{info}/RECORD", record.encode("utf-8")))
    target = Path(wheel_directory) / name
    stamp = time.gmtime(max(time.time(), 315532800))[:6]
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as wheel:
        for entry_name, data in entries:
            item = zipfile.ZipInfo(entry_name, stamp)
            item.external_attr = 0o644 << 16
            item.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(item, data)
    return name


# ---- the PEP 517 hooks ----

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    info = Path(metadata_directory) / _dist_info()
    info.mkdir(parents=True, exist_ok=True)
    (info / "METADATA").write_text(_metadata(), encoding="utf-8")
    return info.name


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, editable=False)


def build_editable(wheel_directory, config_settings=None,
                   metadata_directory=None):
    return _write_wheel(wheel_directory, editable=True)


def build_sdist(sdist_directory, config_settings=None):
    project = _project()
    base = f"{project['name']}-{project['version']}"
    target = Path(sdist_directory) / f"{base}.tar.gz"
    members = [ROOT / "pyproject.toml", ROOT / "README.md",
               Path(__file__).resolve(), *_files()]
    with tarfile.open(target, "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        for path in members:
            if path.is_file():
                sdist.add(path, f"{base}/{path.relative_to(ROOT).as_posix()}")
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = _metadata().encode("utf-8")
        info.size = len(data)
        info.mode = 0o644
        info.mtime = int(time.time())
        sdist.addfile(info, io.BytesIO(data))
    return target.name


__all__ = ["build_editable", "build_sdist", "build_wheel",
           "get_requires_for_build_editable", "get_requires_for_build_sdist",
           "get_requires_for_build_wheel", "prepare_metadata_for_build_editable",
           "prepare_metadata_for_build_wheel"]
