"""The package's exceptions and the codes they carry.

Every refusal is an ``Error``. The causes callers handle have their own
subclasses, chosen from the library's code and the Engine's number:

- ``InvalidSignature``: a verification refused the signature;
- ``WrongPassword``: the password does not decrypt the private key;
- ``KeyMismatch``: the key does not belong to its certificate;
- ``CertificateExpired``: loading or validating an expired certificate;
- ``CertificateRevoked``: validation found the certificate revoked;
- ``Cancelled``: the user cancelled the selection dialog;
- ``FileNotFound``: a named file does not exist (also a
  ``FileNotFoundError``).
"""

from __future__ import annotations

import errno as _errno
import os
from typing import Optional


class Code:
    """The library's error codes (``Error.code``)."""

    NULL_ARGUMENT = 1050
    INVALID_ARGUMENT = 1051
    NO_CERTIFICATE = 1070
    POLICY_NOT_ALLOWED = 1302
    NO_CERTIFICATE_POLICY = 1301
    VALIDATION_FAILED = 1401
    VALIDATION_ISSUER_FETCH = 1402
    VALIDATION_CRL_PERIOD = 1403
    VALIDATION_CRL_FOLDER = 1404
    VALIDATION_CRL_STORE = 1405
    VALIDATION_REVOKED = 1406
    VALIDATION_UNSUPPORTED = 1407
    VALIDATION_EXPIRED = 1408
    TSA_TOKEN_FAILED = 1502
    TSA_NOT_LOADED = 1503
    TSA_LOAD_FAILED = 1504
    TSA_CONNECT_FAILED = 1507
    TSA_REQUEST_FAILED = 1508
    TSA_RESPONSE_FAILED = 1509
    TSA_INTERNAL_FAILED = 1510
    SELECT_FAILED = 2001  # the dialog gave no certificate (cancel included)
    LOAD_FAILED = 2006
    SIGN_FAILED = 3101
    VERIFY_FAILED = 3102
    VERIFY_EX_FAILED = 3103
    PKCS7_SIGN_FAILED = 3104
    FILE_SIGN_FAILED = 3201
    FILE_VERIFY_FAILED = 3202
    FILE_ACCESS_FAILED = 3203
    FILE_WRITE_FAILED = 3204
    ENCRYPT_FAILED = 3301
    DECRYPT_FAILED = 3302


class EngineCode:
    """The Engine's error numbers (``Error.engine_code``)."""

    FILE_UNREADABLE = 0x15FA1000
    FILE_UNWRITABLE = 0x15FA2000
    ARGUMENT_MISSING = 0x15FB0101
    NOT_BASE64 = 0x15FB0102
    INTERNAL = 0x15FB0103
    CERTIFICATE_UNREADABLE = 0x15FB0201
    KEY_FORMAT = 0x15FB0202
    KEY_ENCRYPTION_UNSUPPORTED = 0x15FB0203
    WRONG_PASSWORD = 0x15FB0204
    KEY_MISMATCH = 0x15FB0205
    CERTIFICATE_EXPIRED = 0x15FB0206
    NOT_LOADED = 0x15FB0301
    UNKNOWN_ALGORITHM = 0x15FB0401
    SIGNATURE_INVALID = 0x15FB0403
    SIGNED_DATA_INVALID = 0x15FB0501
    SIGNED_DATA_MISMATCH = 0x15FB0502
    UNKNOWN_CIPHER = 0x15FB0601
    DECRYPTION_FAILED = 0x15FB0604
    VALIDATION_REVOKED = 0x14B13200
    VALIDATION_EXPIRED = 0x14B10600
    TSA_UNREACHABLE = 0x15FF1100
    TSA_REQUEST = 0x15FF1200
    TSA_RESPONSE = 0x15FF1300
    CANCELLED = 0x154B0000  # the selection dialog gave nothing back


class Error(Exception):
    """A refused operation.

    ``code`` is the library's error code (``GetLastErrorCode``, see
    ``Code``), or None when this package refused the input before calling
    the library. ``message`` is the library's Korean message as UTF-8 text
    (or the package's own explanation). ``detail`` is the Engine's reason,
    as the Engine wrote it in its error answer, when the Engine took part;
    ``engine_code`` its error number (see ``EngineCode``).
    """

    def __init__(self, code: Optional[int], message: str,
                 detail: Optional[str] = None,
                 engine_code: Optional[int] = None,
                 operation: Optional[str] = None) -> None:
        self.code = code
        self.message = message
        self.detail = detail
        self.engine_code = engine_code
        self.operation = operation
        Exception.__init__(self, code, message, detail)

    def __str__(self) -> str:
        text = self.message if self.code is None else f"{self.code} {self.message}"
        if self.operation:
            text = f"{self.operation}: {text}"
        if self.detail:
            reason = self.detail
            if self.engine_code is not None:
                reason = f"{reason}, Engine {self.engine_code:#010x}"
            text = f"{text} ({reason})"
        return text

    def __reduce__(self):
        return (_rebuild, (type(self), self.code, self.message, self.detail,
                           self.engine_code, self.operation))


def _rebuild(kind, code, message, detail, engine_code, operation):
    return kind(code, message, detail, engine_code, operation)


class InvalidSignature(Error):
    """A verification the library refused: the signature, signed data or
    file signature does not hold for the data and certificate given."""


class WrongPassword(Error):
    """The password does not decrypt the private key."""


class KeyMismatch(Error):
    """The private key does not belong to its certificate (or is
    damaged)."""


class CertificateExpired(Error):
    """The certificate has expired: refused at loading (unless expired
    certificates are allowed) or by validation."""


class CertificateRevoked(Error):
    """Validation found the certificate (or a CA of its chain) revoked."""


class Cancelled(Error):
    """The user cancelled the certificate selection."""


class FileNotFound(Error, FileNotFoundError):
    """A file the call names does not exist. Also a FileNotFoundError, with
    ``filename`` and ``errno`` set."""

    def __init__(self, code: Optional[int], message: str,
                 detail: Optional[str] = None,
                 engine_code: Optional[int] = None,
                 operation: Optional[str] = None, *,
                 filename: Optional[str] = None) -> None:
        Error.__init__(self, code, message, detail, engine_code, operation)
        self.errno = _errno.ENOENT
        self.strerror = os.strerror(_errno.ENOENT)
        self.filename = filename

    def __str__(self) -> str:
        return Error.__str__(self)

    def __reduce__(self):
        return (_rebuild_missing, (self.code, self.message, self.detail,
                                   self.engine_code, self.operation,
                                   self.filename))


def _rebuild_missing(code, message, detail, engine_code, operation, filename):
    return FileNotFound(code, message, detail, engine_code, operation,
                        filename=filename)


def kind_of(code: Optional[int], engine_code: Optional[int],
            verification: bool = False) -> type:
    """The Error subclass for a library code and an Engine number."""
    if engine_code == EngineCode.WRONG_PASSWORD:
        return WrongPassword
    if engine_code == EngineCode.KEY_MISMATCH:
        return KeyMismatch
    if (engine_code in (EngineCode.CERTIFICATE_EXPIRED,
                        EngineCode.VALIDATION_EXPIRED)
            or code == Code.VALIDATION_EXPIRED):
        return CertificateExpired
    if (engine_code == EngineCode.VALIDATION_REVOKED
            or code == Code.VALIDATION_REVOKED):
        return CertificateRevoked
    if engine_code == EngineCode.CANCELLED:
        return Cancelled
    if verification and code in (Code.VERIFY_FAILED, Code.VERIFY_EX_FAILED,
                                 Code.FILE_VERIFY_FAILED):
        return InvalidSignature
    return Error
