"""wendrelpyx: electronic signatures with the user's certificate, over the
wendrelPyx library.

    import wendrelpyx
    for entry in wendrelpyx.store.list():
        print(entry.subject, entry.serial, entry.valid_to)
    with wendrelpyx.Session() as s:
        s.load_from_store(0, password)
        signature = s.sign("홍길동")
        s.verify("홍길동", signature)
"""

from . import store
from ._library import candidate_paths, find_library
from .config import PolicyFile, TsaList, TsaServer
from .errors import (Cancelled, CertificateExpired, CertificateRevoked, Code,
                     EngineCode, Error, FileNotFound, InvalidSignature,
                     KeyMismatch, WrongPassword)
from .session import INFO_FIELDS, Session
from .signed_data import SignedData, Signer
from .store import StoreEntry, StoreWarning

__all__ = [
    "Cancelled",
    "CertificateExpired",
    "CertificateRevoked",
    "Code",
    "EngineCode",
    "Error",
    "FileNotFound",
    "INFO_FIELDS",
    "InvalidSignature",
    "KeyMismatch",
    "PolicyFile",
    "Session",
    "SignedData",
    "Signer",
    "StoreEntry",
    "StoreWarning",
    "TsaList",
    "TsaServer",
    "WrongPassword",
    "candidate_paths",
    "find_library",
    "store",
]

__version__ = "1.0.0"
