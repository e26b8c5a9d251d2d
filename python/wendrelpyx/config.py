"""The two configuration files: the policy file and the TSA server list.

Both are sectioned files the library writes from (section, key, value)
records. The dataclasses here write the layouts the library loads; a plain
mapping ``{section: {key: value}}`` writes any other content.
"""

from __future__ import annotations

import ctypes
from dataclasses import dataclass, field
from typing import Mapping, Optional, Sequence, Union

from ._library import ConfigRecord
from .errors import Error


def _flag(value: bool) -> str:
    return "Y" if value else "N"


@dataclass
class PolicyFile:
    """The policy file: which certificates the selection dialog shows
    (``any_view``, else only those whose policy OID is in ``use_policy``)
    and whether expired certificates may be chosen."""

    any_view: bool = True
    use_policy: Sequence[str] = ()
    allow_expired: bool = False

    def sections(self) -> dict[str, dict[str, str]]:
        policies = ([self.use_policy] if isinstance(self.use_policy, str)
                    else list(self.use_policy))
        return {"CERTIFICATE": {
            "anyView": _flag(self.any_view),
            "usePolicy": "|".join(policies),
            "allowExpired": _flag(self.allow_expired),
        }}


@dataclass
class TsaServer:
    """One time-stamp server. ``password`` is the account's password at the
    server; the library keeps it in the TSA file, which is then readable by
    its owner only as far as the folder allows."""

    url: str
    port: int
    name: Optional[str] = None
    hash: str = "SHA256"
    user: Optional[str] = None
    password: Optional[str] = field(default=None, repr=False)

    def entries(self) -> dict[str, str]:
        values = {
            "Name": self.name or self.url,
            "Url": self.url,
            "Port": str(int(self.port)),
            "HashAlgo": self.hash,
        }
        # The loader refuses an empty value but accepts a missing key.
        if self.user:
            values["ID"] = self.user
        if self.password:
            values["Passwd"] = self.password
        return values


@dataclass
class TsaList:
    """The TSA server list; ``default`` is the index (from 0) of the server
    the time-stamps are asked from."""

    servers: Sequence[TsaServer]
    default: int = 0

    def sections(self) -> dict[str, dict[str, str]]:
        if not self.servers:
            raise Error(None, "the TSA list needs at least one server")
        if not 0 <= self.default < len(self.servers):
            raise Error(None, f"the default server {self.default} is not in "
                              f"the list of {len(self.servers)}")
        result = {"Server_Info": {"Count": str(len(self.servers)),
                                  "Default": str(self.default + 1)}}
        for number, server in enumerate(self.servers, start=1):
            result[f"Server_{number}"] = server.entries()
        return result


Sections = Mapping[str, Mapping[str, str]]
PolicyContent = Union[PolicyFile, Sections]
TsaContent = Union[TsaList, TsaServer, Sections]


def _utf8(value: object, what: str) -> bytes:
    if not isinstance(value, str):
        raise TypeError(f"the {what} must be str, not {type(value).__name__}")
    data = value.encode("utf-8")
    if b"\0" in data:
        raise Error(None, f"the {what} {value!r} holds a NUL byte")
    return data


class Records:
    """The arguments of SavePolicyFile and SaveTSAFile for some sections:
    the records, the section count and the entry counts. Keeps the encoded
    texts alive as long as the records point to them."""

    def __init__(self, sections: Sections) -> None:
        self._texts: list[bytes] = []
        rows = []
        counts = []
        for section, entries in sections.items():
            counts.append(len(entries))
            for key, value in entries.items():
                texts = (_utf8(section, "section name"), _utf8(key, "key"),
                         _utf8(value, f"value of {section}/{key}"))
                self._texts.extend(texts)
                rows.append(ConfigRecord(*texts))
        self.records = (ConfigRecord * max(len(rows), 1))(*rows)
        self.section_count = len(counts)
        self.entry_counts = (ctypes.c_int32 * max(len(counts), 1))(*counts)


def policy_sections(content: PolicyContent) -> Sections:
    return content.sections() if isinstance(content, PolicyFile) else content


def tsa_sections(content: TsaContent) -> Sections:
    if isinstance(content, TsaServer):
        content = TsaList([content])
    return content.sections() if isinstance(content, TsaList) else content
