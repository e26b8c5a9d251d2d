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
from .errors import Error, InvalidSignature
from .session import INFO_FIELDS, Session
from .store import StoreEntry

__all__ = [
    "Error",
    "INFO_FIELDS",
    "InvalidSignature",
    "PolicyFile",
    "Session",
    "StoreEntry",
    "TsaList",
    "TsaServer",
    "candidate_paths",
    "find_library",
    "store",
]

__version__ = "1.0.0"
