"""How Python values become the library's texts.

The session keeps the library's input code page at EUC-KR, where the
library passes texts through untouched: the bytes built here are the bytes
the Engine signs, encrypts or decrypts with. A ``str`` becomes its UTF-8
bytes unless the caller names another encoding; ``encoding="euc-kr"`` gives
the CP949 bytes a Windows caller (or ``pyx``) would sign.
"""

from __future__ import annotations

import base64
import codecs
import os
from typing import Union

from . import _files
from .errors import Error

Text = Union[str, bytes, bytearray, memoryview]
Source = Union[str, bytes, bytearray, memoryview, "os.PathLike[str]"]

# The library's "EUC-KR" is the Windows code page 949, a superset of EUC-KR
# (it holds every modern Hangul syllable); Python's strict euc_kr codec
# would refuse syllables a CP949 signer accepts.
_CP949_NAMES = {"euc_kr", "cp949", "uhc", "ks_c_5601_1987", "euckr"}


def codec_name(encoding: str) -> str:
    try:
        name = codecs.lookup(encoding).name
    except LookupError:
        raise Error(None, f"unknown encoding {encoding!r}") from None
    return "cp949" if name.replace("-", "_") in _CP949_NAMES else name


def encode(value: str, encoding: str, what: str) -> bytes:
    codec = codec_name(encoding)
    try:
        return value.encode(codec)
    except UnicodeEncodeError as exc:
        raise Error(
            None,
            f"the {what} holds {value[exc.start:exc.end]!r}, which "
            f"{codec} cannot write",
        ) from None


def text_bytes(value: Text, encoding: str, what: str) -> bytes:
    """The exact bytes of a text argument; a NUL byte is refused, since the
    library reads a text up to its first NUL and would use only a part."""
    if isinstance(value, str):
        data = encode(value, encoding, what)
    elif isinstance(value, (bytes, bytearray, memoryview)):
        data = bytes(value)
    else:
        raise TypeError(f"the {what} must be str or bytes, not "
                        f"{type(value).__name__}")
    if b"\0" in data:
        hint = ("; sign or verify it as a file with sign_file and "
                "verify_file" if what in ("text", "data") else "")
        raise Error(None, f"the {what} holds a NUL byte, which cannot pass "
                          f"to the library as a text{hint}")
    return data


def ascii_bytes(value: str, what: str) -> bytes:
    """Names the library and the Engine know in ASCII (algorithms, ...)."""
    if not isinstance(value, str):
        raise TypeError(f"the {what} must be str, not {type(value).__name__}")
    try:
        data = value.encode("ascii")
    except UnicodeEncodeError:
        raise Error(None, f"the {what} {value!r} is not ASCII") from None
    if b"\0" in data:
        raise Error(None, f"the {what} holds a NUL byte")
    return data


def engine_path(path: "os.PathLike[str] | str", what: str) -> bytes:
    """A file path as the Engine opens it: the Engine reads paths in CP949
    and converts them to the file system's UTF-8, so a UTF-8 path is handed
    over as its CP949 form. A path CP949 cannot write is refused here rather
    than left for the Engine to open some other file."""
    raw = path_bytes(path, what)
    if raw.isascii():
        return raw
    try:
        name = raw.decode("utf-8")
    except UnicodeDecodeError:
        raise Error(None, f"the {what} {os.fsdecode(raw)!r} is not UTF-8; "
                          "the Engine cannot open it") from None
    try:
        return name.encode("cp949")
    except UnicodeEncodeError as exc:
        raise Error(
            None,
            f"the {what} {name!r} holds {name[exc.start:exc.end]!r}, which "
            "the Engine's file names (CP949) cannot hold",
        ) from None


def folder_bytes(path: "os.PathLike[str] | str", what: str) -> bytes:
    """A folder for the configuration files: the library uses it as the
    file system's bytes."""
    return path_bytes(path, what)


def path_bytes(path: object, what: str) -> bytes:
    """A path's bytes; a value that is no path is a TypeError naming it."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"the {what} must be a path (str or os.PathLike), "
                        f"not {type(path).__name__}")
    raw = os.fsencode(path)
    if b"\0" in raw:
        raise Error(None, f"the {what} holds a NUL byte")
    return raw


def certificate_text(source: Source, what: str) -> bytes:
    """A certificate or key as the library takes it: PEM text as it is, DER
    as Base64. ``bytes`` are the file's content (DER or PEM), a ``str`` with
    PEM armour is the text itself, any other ``str`` or path names a file."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        data = bytes(source)
    elif isinstance(source, str) and "-----BEGIN" in source:
        data = source.encode("ascii", "replace")
    elif isinstance(source, (str, os.PathLike)):
        path_bytes(source, what)
        data = _files.read_small(source, what)
    else:
        raise TypeError(f"the {what} must be bytes, PEM text or a path, not "
                        f"{type(source).__name__}")
    if not data:
        raise Error(None, f"the {what} is empty")
    if b"-----BEGIN" in data:
        if b"\0" in data:
            raise Error(None, f"the {what} holds a NUL byte")
        return data
    return base64.b64encode(data)


def signature_text(signature: Text, what: str = "signature") -> bytes:
    """A signature: a ``str`` is its Base64 text (or PEM), ``bytes`` the raw
    value (DER for signed data), sent as Base64."""
    if isinstance(signature, str):
        return ascii_bytes(signature.strip(), what)
    if isinstance(signature, (bytes, bytearray, memoryview)):
        return base64.b64encode(bytes(signature))
    raise TypeError(f"the {what} must be str (Base64) or bytes, not "
                    f"{type(signature).__name__}")


def data_view(value: object, what: str) -> memoryview:
    """Binary data (bytes or any object with the buffer interface) as a flat
    byte view; nothing is copied."""
    if isinstance(value, str):
        raise TypeError(f"the {what} must be bytes, not str")
    try:
        view = memoryview(value)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"the {what} must be bytes, not "
                        f"{type(value).__name__}") from None
    if view.ndim != 1 or view.itemsize != 1:
        view = view.cast("B")
    return view


def strip_pem(text: bytes) -> bytes:
    """The Base64 body of a text that may keep PEM markers."""
    return b"".join(line.strip() for line in text.splitlines()
                    if not line.startswith(b"-----"))
