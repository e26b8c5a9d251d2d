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
from dataclasses import dataclass
from datetime import datetime, timezone
from pathlib import Path
from typing import Optional

from . import _library
from .errors import Error

__all__ = ["StoreEntry", "list"]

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
    from .session import _engine_call  # one lock for every library call

    engine = _engine_call.engine(library)
    entry = engine.ordinal_8
    entry.restype = ctypes.c_char_p
    entry.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    where = os.fsencode(folder) if folder is not None else b""
    answer = _engine_call.run(lambda: entry(where, b""))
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
        try:
            serial = certificate_serial(cert_path.read_bytes())
        except OSError:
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
            key_path=_path(item["keyPath"]),
            policy=item.get("policy", ""),
            policy_name=item.get("policyName", ""),
        ))
    return entries
