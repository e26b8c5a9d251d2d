"""The user's certificate store: the certificates the selection dialog
offers.

The listing is the Engine's own (the one the selection dialog shows): the
folders ``$HOME/NPKI`` and ``$QOR_NPKI_DIR``, each holding
``<issuer>/USER/<subject>/signCert.der`` with ``signPri.key`` beside it.
"""

from __future__ import annotations

import ctypes
import json
import os
import warnings
from dataclasses import dataclass
from datetime import datetime, timezone
from pathlib import Path
from typing import Optional

from . import _files, _library
from ._text import path_bytes
from .errors import Error

__all__ = ["StoreEntry", "list", "select"]

_builtin_list = list


@dataclass(frozen=True)
class StoreEntry:
    """One certificate of the store."""

    subject: str
    issuer: str
    serial: str  # decimal, as the certificate information gives it
    valid_from: datetime  # UTC
    valid_to: datetime  # UTC
    expired: bool
    folder: Path
    cert_path: Path
    key_path: Path
    policy: str
    policy_name: str

    @property
    def name(self) -> str:
        """The subject's common name."""
        for part in _split_rdns(self.subject):
            key, _, value = part.partition("=")
            if key.strip().upper() == "CN":
                return value
        return ""


class StoreWarning(UserWarning):
    """A store entry left out of the listing (its note says why)."""


def _split_rdns(name: str) -> _builtin_list[str]:
    parts, current, escaped = [], [], False
    for ch in name:
        if escaped:
            current.append(ch)
            escaped = False
        elif ch == "\\":
            current.append(ch)
            escaped = True
        elif ch == ",":
            parts.append("".join(current))
            current = []
        else:
            current.append(ch)
    parts.append("".join(current))
    return parts


def _der_item(data: bytes, pos: int) -> tuple[int, int, int]:
    """(tag, start of content, end of content) of the DER item at pos."""
    tag = data[pos]
    length = data[pos + 1]
    pos += 2
    if length & 0x80:
        count = length & 0x7F
        if count == 0 or count > 4:
            raise ValueError("unsupported length")
        length = int.from_bytes(data[pos:pos + count], "big")
        pos += count
    if pos + length > len(data):
        raise ValueError("truncated")
    return tag, pos, pos + length


def certificate_serial(der: bytes) -> str:
    """The serial number of a DER certificate, in decimal."""
    try:
        _, cert, _ = _der_item(der, 0)  # Certificate
        _, tbs, _ = _der_item(der, cert)  # TBSCertificate
        tag, start, end = _der_item(der, tbs)
        if tag == 0xA0:  # [0] version
            tag, start, end = _der_item(der, end)
        if tag != 0x02:
            raise ValueError("no serial number")
        return str(int.from_bytes(der[start:end], "big", signed=True))
    except (IndexError, ValueError):
        return ""


def _time(text: str) -> datetime:
    return datetime.strptime(text, "%Y-%m-%d %H:%M:%S").replace(
        tzinfo=timezone.utc)


def _path(text: str) -> Path:
    return Path(os.fsdecode(text.encode("utf-8", "surrogateescape")))


def list(folder: "Optional[os.PathLike[str] | str]" = None, *,
         library: "Optional[os.PathLike[str] | str]" = None
         ) -> _builtin_list[StoreEntry]:
    """The certificates of the store, sorted by their path.

    Without ``folder`` the user's store: ``$HOME/NPKI``, then the folder in
    ``$QOR_NPKI_DIR``; folders that do not exist are skipped. With
    ``folder`` that folder alone; one that cannot be read is an Error.
    Certificates without their key file are left out. While a policy file
    is loaded in a Session, only the certificates it lets the selection
    dialog show are listed. ``library`` as for Session.
    """
    engine = _library.process.engine(library)  # one lock for every library call
    entry = _library.engine_entry(engine, 8)
    entry.restype = ctypes.c_char_p
    entry.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    where = path_bytes(folder, "folder") if folder is not None else b""
    answer = _library.process.run(lambda: entry(where, b""))
    if answer is None:
        raise Error(None, "the Engine gave no certificate listing")
    doc = json.loads(answer.decode("utf-8", "surrogateescape"))
    if "ERROR_CODE" in doc:
        raise Error(None, "cannot list the certificates",
                    detail=doc.get("ERROR_MESSAGE"),
                    engine_code=int(doc["ERROR_CODE"]))
    entries = []
    for item in doc.get("certificates", []):
        cert_path = _path(item["certPath"])
        key_path = _path(item["keyPath"])
        large = [p for p in (cert_path, key_path) if _files.over_cap(p)]
        if large:
            warnings.warn(
                f"the store entry {os.fspath(cert_path.parent)!r} is left out: "
                f"{os.fspath(large[0])!r} is not a regular file of at most "
                f"{_files.CAP} bytes", StoreWarning, stacklevel=2)
            continue
        try:
            serial = certificate_serial(_files.read_small(cert_path,
                                                          "certificate"))
        except Error:
            serial = ""
        entries.append(StoreEntry(
            subject=item["subject"],
            issuer=item["issuer"],
            serial=serial,
            valid_from=_time(item["validFrom"]),
            valid_to=_time(item["validTo"]),
            expired=item["expired"] == "true",
            folder=cert_path.parent,
            cert_path=cert_path,
            key_path=key_path,
            policy=item.get("policy", ""),
            policy_name=item.get("policyName", ""),
        ))
    return entries


def _serial_of(selector: str) -> str:
    """A ``0x`` hexadecimal serial as decimal; any other text as it is."""
    digits = selector[2:]
    if (len(selector) > 2 and selector[:2] in ("0x", "0X")
            and all(c in "0123456789abcdefABCDEF" for c in digits)):
        return str(int(digits, 16))
    return selector


def select(entries: "_builtin_list[StoreEntry]", selector: str) -> StoreEntry:
    """The entry a text names, by the rule of ``pyx --select``: its position
    in the list (from 1), its serial number (decimal or ``0x`` hex), or a
    part of its subject in any letter case; a text of digits only names a
    position or a serial, never a part of a name. No match, or several, is
    an Error that lists them."""
    if not isinstance(selector, str):
        raise TypeError("the selector must be str, not "
                        + type(selector).__name__)
    if not selector:
        raise Error(None, "name a certificate by its position, serial number "
                          "or a part of its name")
    found: _builtin_list[int] = []
    number = selector.isascii() and selector.isdigit()
    if number and len(selector) <= 6 and 1 <= int(selector) <= len(entries):
        found.append(int(selector) - 1)
    serial = _serial_of(selector)
    needle = _ascii_lower(selector)
    for index, entry in enumerate(entries):
        if index in found:
            continue
        if entry.serial == serial or (
                not number and needle in _ascii_lower(entry.subject)):
            found.append(index)
    if not found:
        raise Error(None, f"no certificate of the store matches {selector!r} "
                          "(see wendrelpyx.store.list())")
    if len(found) > 1:
        names = "".join(f"\n  {i + 1}. {entries[i].subject} (serial "
                        f"{entries[i].serial})" for i in found)
        raise Error(None, f"{selector!r} matches several certificates; name "
                          f"one by its position or serial:{names}")
    return entries[found[0]]


def _ascii_lower(text: str) -> str:
    return "".join(c.lower() if c.isascii() else c for c in text)
