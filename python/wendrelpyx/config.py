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
    its owner only as far as the folder allows. Without ``port`` the URL is
    used as it is (its own port, or the scheme's); a port in the URL wins
    over ``port``."""

    url: str
    port: Optional[int] = None
    name: Optional[str] = None
    hash: str = "SHA256"
    user: Optional[str] = None
    password: Optional[str] = field(default=None, repr=False)

    def entries(self) -> dict[str, str]:
        if not isinstance(self.url, str):
            raise TypeError("the TSA url must be str, not "
                            + type(self.url).__name__)
        port = 0 if self.port is None else self.port
        if isinstance(port, bool) or not isinstance(port, int):
            raise TypeError("the TSA port must be int, not "
                            + type(port).__name__)
        if not 0 <= port <= 65535:
            raise Error(None, f"the TSA port {port} is not 1 to 65535")
        for name in ("name", "hash", "user", "password"):
            value = getattr(self, name)
            if value is not None and not isinstance(value, str):
                raise TypeError(f"the TSA {name} must be str, not "
                                f"{type(value).__name__}")
        values = {
            "Name": self.name or self.url,
            "Url": self.url,
            "Port": str(port),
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
        if isinstance(self.servers, (str, bytes)) or not all(
                isinstance(s, TsaServer) for s in self.servers):
            raise TypeError("the TSA list's servers must be TsaServer values")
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
        if not isinstance(sections, Mapping):
            raise TypeError("the content must be a mapping of sections, not "
                            + type(sections).__name__)
        for section, entries in sections.items():
            if not isinstance(entries, Mapping):
                raise TypeError(f"the section {section!r} must be a mapping "
                                f"of keys to values, not "
                                f"{type(entries).__name__}")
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
    if isinstance(content, PolicyFile):
        return content.sections()
    if not isinstance(content, Mapping):
        raise TypeError("content must be a PolicyFile or a mapping "
                        "{section: {key: value}}, not "
                        + type(content).__name__)
    return content


def tsa_sections(content: TsaContent) -> Sections:
    if isinstance(content, TsaServer):
        content = TsaList([content])
    if isinstance(content, TsaList):
        return content.sections()
    if not isinstance(content, Mapping):
        raise TypeError("content must be a TsaList, a TsaServer or a mapping "
                        "{section: {key: value}}, not "
                        + type(content).__name__)
    return content
