"""The library session: Initialize to Destroy, and every operation."""

from __future__ import annotations

import atexit
import base64
import ctypes
import os
import shutil
import tempfile
from datetime import datetime, timezone
from pathlib import Path
from types import MappingProxyType
from typing import (BinaryIO, Callable, Iterable, Mapping, Optional, Sequence,
                    TypeVar, Union)

from . import _library, _stream, _text
from ._diagnostics import (SETTING, EngineReason, host_destination,
                           with_setting)
from ._text import Source, Text
from .config import (PolicyContent, Records, TsaContent, TsaList, TsaServer,
                     policy_sections, tsa_sections)
from .errors import Code, Error, FileNotFound, kind_of
from .signed_data import SignedData
from . import store
from .store import StoreEntry

T = TypeVar("T")
PathArg = Union[str, "os.PathLike[str]"]

# The 22 fields of the certificate information, in the Engine's order, by
# the names GetCertInfomation takes (two differ from the Engine's members
# "issueDN" and "singature").
INFO_FIELDS = (
    "policy", "certPEM", "encryptCertPEM", "userDN", "vidRandom", "serial",
    "validateFrom", "validateTo", "signatureAlgorithmID", "issuer",
    "issuerDN", "userPublicKeyAlgorithmID", "detailValidateTo", "signature",
    "username", "usage", "policyToName", "distributionPoints",
    "authorityKeyID", "userKeyID", "publicKey", "keySize",
)

# The largest length the C interface's int32_t arguments hold.
INT32_MAX = 2**31 - 1


def _close_at_exit() -> None:
    session = _library.process.session
    if session is not None:
        session.close()


def _utc(text: str) -> datetime:
    try:
        return datetime.strptime(text, "%Y-%m-%d %H:%M:%S").replace(
            tzinfo=timezone.utc)
    except ValueError:
        raise Error(None, f"the library gave the time {text!r}, which is not "
                          "YYYY-MM-DD HH:MM:SS") from None


def _check_int(value: object, what: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be int, not {type(value).__name__}")
    return value


_string_at = ctypes.string_at


_ALGORITHMS: dict = {}


def _algorithm(name: str) -> bytes:
    """A digest name as the library takes it, checked once per name (the
    few names a program uses are kept)."""
    data = _ALGORITHMS.get(name) if type(name) is str else None
    if data is None:
        data = _text.ascii_bytes(name, "algorithm")
        if len(_ALGORITHMS) < 64:
            _ALGORITHMS[name] = data
    return data


def _check_length(length: int, what: str) -> None:
    if length > INT32_MAX:
        raise Error(None, f"the {what} is {length} bytes; the library takes "
                          f"at most {INT32_MAX} bytes (2 GiB - 1) in one call")


class Session:
    """The library from ``Initialize`` to ``Destroy``.

    ``with wendrelpyx.Session() as s:`` opens the library (found through
    ``library``, then ``$WENDRELPYX_LIBRARY``, then the installed prefix)
    and closes it at the end of the block. One session is open per process
    at a time; opening a second one is an Error. A session still open when
    the interpreter exits is closed then.

    Texts (``str``) are handed to the library as their UTF-8 bytes, or in
    the encoding named by ``encoding`` (``"euc-kr"``: the CP949 bytes a
    Windows caller signs); ``bytes`` go exactly as given. Texts the library
    returns are ``str``; data is ``bytes``. Every refusal raises Error,
    a refused verification InvalidSignature.
    """

    def __init__(self, library: Optional[PathArg] = None) -> None:
        self._open = False
        if library is not None and not isinstance(library, (str, os.PathLike)):
            raise TypeError("library must be a path (str or os.PathLike), "
                            "not " + type(library).__name__)
        with _library.process.lock:
            if _library.process.session is not None:
                raise Error(None, "a Session is already open in this process: "
                                  "the library keeps one state per process; "
                                  "close that Session before opening another")
            lib = _library.process.library(library)
            self._lib = lib
            self._tsa_place: Optional[tuple] = None
            channel = _library.process.channel
            channel.forward = host_destination(os.environ.get(SETTING))
            setting = channel.setting()
            channel.take()
            rc = with_setting(setting, lib.Initialize)
            reason = channel.reason()
            if rc != 0:
                error = self._error("Initialize", rc, reason)
                lib.Destroy()
                channel.take()
                raise error
            # EUC-KR in: the library passes the caller's bytes through
            # unchanged (it converts only UTF-8 input). UTF-8 out: the
            # Engine's UTF-8 texts (the certificate information) come back
            # as they are.
            rc = lib.SetCharset(b"EUC-KR", b"UTF-8")
            reason = channel.reason()
            if rc != 0:
                error = self._error("SetCharset", rc, reason)
                lib.Destroy()
                channel.take()
                raise error
            self._open = True
            _library.process.session = self
            if not _library.process.exit_hook:
                atexit.register(_close_at_exit)
                _library.process.exit_hook = True

    # ---- lifecycle ----

    def close(self) -> None:
        """Destroy: unloads the certificate and releases the library's
        objects. Safe to call again."""
        with _library.process.lock:
            if not self._open:
                return
            self._open = False
            self._lib.Destroy()
            _library.process.channel.take()
            if _library.process.session is self:
                _library.process.session = None

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        return not self._open

    @property
    def library_path(self) -> Path:
        """The library file this session uses."""
        assert _library.process.lib_path is not None
        return _library.process.lib_path

    # ---- the frame around every call ----

    def _error(self, operation: str, code: Optional[int],
               reason: Optional[EngineReason], verification: bool = False,
               paths: Iterable[Optional[PathArg]] = ()) -> Error:
        lib = self._lib
        last = lib.GetLastErrorCode()
        if code is None:
            code = last
        message = ""
        if last == code:
            pointer = lib.GetLastErrorMsg()
            if pointer:
                message = ctypes.string_at(pointer).decode("cp949", "replace")
                lib.MEMFree(pointer)
        if not message:
            message = "(no message)"
        detail = reason.message if reason else None
        engine_code = reason.code if reason else None
        if code == Code.FILE_ACCESS_FAILED:
            for path in paths:
                if path is not None and not os.path.lexists(path):
                    shown = os.fsdecode(os.fspath(path))
                    return FileNotFound(code, message, detail or
                                        f"{shown!r} does not exist",
                                        engine_code, operation,
                                        filename=shown)
        kind = kind_of(code, engine_code, verification)
        return kind(code, message, detail=detail, engine_code=engine_code,
                    operation=operation)

    # The channel is empty between calls: every call through the package is
    # followed by a take, and so are Initialize, SetCharset and Destroy, so
    # the lines found after a call are that call's alone. One lseek per call
    # when nothing was written.

    def _run(self, function: Callable[..., T], *args: object
             ) -> tuple[T, Optional[EngineReason]]:
        """Runs one library call (under the lock, held by the caller);
        returns its result and the Engine's reason, if the call wrote
        one."""
        if not self._open:
            raise Error(None, "the Session is closed")
        result = function(*args)
        return result, _library.process.channel.reason()

    def _text_result(self, operation: str,
                     function: Callable[..., Optional[int]], *args: object,
                     paths: Iterable[Optional[PathArg]] = ()) -> bytes:
        """Runs an export that returns a result buffer; a null result is a
        failure."""
        with _library.process.lock:
            pointer, reason = self._run(function, *args)
            if not pointer:
                raise self._error(operation, None, reason, paths=paths)
            try:
                return _string_at(pointer)
            finally:
                self._lib.MEMFree(pointer)

    def _optional_text(self, function: Callable[..., Optional[int]],
                       *args: object) -> Optional[bytes]:
        with _library.process.lock:
            pointer, _ = self._run(function, *args)
            if not pointer:
                return None
            try:
                return _string_at(pointer)
            finally:
                self._lib.MEMFree(pointer)

    def _code_result(self, operation: str, function: Callable[..., int],
                     *args: object, verification: bool = False,
                     paths: Iterable[Optional[PathArg]] = ()) -> None:
        with _library.process.lock:
            code, reason = self._run(function, *args)
            if code != 0:
                raise self._error(operation, code, reason, verification,
                                  paths)

    # ---- the certificate ----

    def allow_expired(self, allowed: bool = True) -> None:
        """AllowExpiredCert: lets the Engine load an expired certificate."""
        if not isinstance(allowed, bool):
            raise TypeError("allowed must be bool, not "
                            + type(allowed).__name__)
        flag = b"Y" if allowed else b"N"
        answer = self._optional_text(lambda: self._lib.AllowExpiredCert(flag))
        if answer is None or flag not in answer:
            raise Error(None, "the Engine refused the allow-expired setting",
                        operation="AllowExpiredCert")

    def load(self, cert: Source, key: Source, password: Union[str, bytes], *,
             km_cert: Optional[Source] = None, km_key: Optional[Source] = None,
             encoding: str = "utf-8") -> str:
        """LoadUserKeyCert: loads the signing certificate and key (and the
        key-management pair) and returns the certificate identifier.

        Certificates and keys are ``bytes`` (DER or PEM, as in the files),
        PEM text, or paths. The password is the key's: ``bytes`` as they
        are, a ``str`` in ``encoding``.
        """
        if (km_cert is None) != (km_key is None):
            raise Error(None, "km_cert and km_key go together")
        cert_text = _text.certificate_text(cert, "certificate")
        key_text = _text.certificate_text(key, "key")
        km_cert_text = (_text.certificate_text(km_cert, "key-management "
                                               "certificate")
                        if km_cert is not None else b"")
        km_key_text = (_text.certificate_text(km_key, "key-management key")
                       if km_key is not None else b"")
        secret = ctypes.create_string_buffer(
            _text.text_bytes(password, encoding, "password"))
        try:
            identifier = self._text_result(
                "LoadUserKeyCert",
                lambda: self._lib.LoadUserKeyCert(cert_text, key_text,
                                                  km_cert_text, km_key_text,
                                                  secret))
        finally:
            ctypes.memset(secret, 0, len(secret))
        return identifier.decode("ascii")

    def load_from_store(self, select: Union[int, str, StoreEntry],
                        password: Union[str, bytes], *,
                        encoding: str = "utf-8") -> str:
        """Loads a certificate of the user's store (wendrelpyx.store.list()).

        ``select`` is an index into that list (from 0), a StoreEntry, or a
        text chosen as ``pyx --select`` chooses: its position in
        ``pyx list`` (from 1), its serial number (decimal or ``0x`` hex),
        or a part of its subject in any letter case (a text of digits only
        never matches a part of a name). A text that matches no
        certificate or more than one is an Error naming them.
        """
        if isinstance(select, StoreEntry):
            entry = select
        else:
            if isinstance(select, bool) or not isinstance(select, (int, str)):
                raise TypeError("select must be an index, a text or a "
                                "StoreEntry, not " + type(select).__name__)
            entries = store.list()
            if isinstance(select, int):
                if not 0 <= select < len(entries):
                    raise Error(None, f"the store holds {len(entries)} "
                                      f"certificates; there is no {select}")
                entry = entries[select]
            else:
                entry = store.select(entries, select)
        return self.load(entry.cert_path, entry.key_path, password,
                         encoding=encoding)

    def load_dialog(self) -> str:
        """LoadUserKeyCertDlg: the user chooses in the selection dialog;
        returns the identifier (Error 2001 when cancelled)."""
        return self._text_result(
            "LoadUserKeyCertDlg", self._lib.LoadUserKeyCertDlg).decode("ascii")

    def unload(self) -> None:
        """UnloadUserKeyCert: releases the loaded certificate."""
        with _library.process.lock:
            self._run(self._lib.UnloadUserKeyCert)

    @property
    def loaded_id(self) -> Optional[str]:
        """GetLoadedCertID: the loaded certificate's identifier while the
        Engine holds it, else None."""
        value = self._optional_text(self._lib.GetLoadedCertID)
        return value.decode("ascii") if value is not None else None

    def is_loaded(self, identifier: str) -> bool:
        """IsLoadedCertID: whether the Engine holds the identifier."""
        data = _text.ascii_bytes(identifier, "identifier")
        with _library.process.lock:
            result, _ = self._run(lambda: self._lib.IsLoadedCertID(data))
        return result == 1

    def _field(self, operation: str, function: Callable[[], Optional[int]]
               ) -> str:
        return self._text_result(operation, function).decode("utf-8",
                                                              "replace")

    @property
    def info(self) -> Mapping[str, str]:
        """The loaded certificate's information, read-only: the 22 fields
        of GetCertInfomation by their names ("userDN", "serial", "issueDN",
        "validateFrom", "keySize", ...); empty fields are ""."""
        with _library.process.lock:
            if self.loaded_id is None:
                raise self._error("GetLoadedCertID", None, None)
            values = {}
            for name in INFO_FIELDS:
                encoded = name.encode("ascii")
                value = self._optional_text(
                    lambda: self._lib.GetCertInfomation(encoded))
                values[name] = (value.decode("utf-8", "replace")
                                if value is not None else "")
        return MappingProxyType(values)

    def info_field(self, name: str) -> str:
        """GetCertInfomation: one field by its name (any letter case)."""
        data = _text.ascii_bytes(name, "field name")
        return self._field("GetCertInfomation",
                           lambda: self._lib.GetCertInfomation(data))

    @property
    def certificate(self) -> str:
        """GetCertUserSign: the signing certificate, Base64 DER."""
        return self._field("GetCertUserSign", self._lib.GetCertUserSign)

    @property
    def km_certificate(self) -> str:
        """GetCertUserKM: the key-management certificate, Base64 DER."""
        return self._field("GetCertUserKM", self._lib.GetCertUserKM)

    @property
    def subject(self) -> str:
        """GetCertSubjectDN: the subject name (RFC 4514)."""
        return self._field("GetCertSubjectDN", self._lib.GetCertSubjectDN)

    @property
    def serial(self) -> str:
        """GetCertSerialNumber: the serial number in decimal."""
        return self._field("GetCertSerialNumber", self._lib.GetCertSerialNumber)

    @property
    def valid_from(self) -> datetime:
        """GetCertValidateFrom: start of validity, an aware UTC datetime
        (as StoreEntry.valid_from)."""
        return _utc(self._field("GetCertValidateFrom",
                                self._lib.GetCertValidateFrom))

    @property
    def valid_to(self) -> datetime:
        """GetCertValidateTo: end of validity, an aware UTC datetime."""
        return _utc(self._field("GetCertValidateTo",
                                self._lib.GetCertValidateTo))

    @property
    def random_value(self) -> bytes:
        """GetCertUserKeyRNumber: the key's identity-check random value."""
        return base64.b64decode(self._field("GetCertUserKeyRNumber",
                                            self._lib.GetCertUserKeyRNumber))

    def validate(self) -> None:
        """ValidateCertificate: chain, validity and revocation of the loaded
        certificate. Returns when it is valid; else Error 1401 to 1408."""
        self._code_result("ValidateCertificate", self._lib.ValidateCertificate)

    # ---- signatures ----

    def sign(self, text: Text, algorithm: str = "SHA256", *,
             encoding: str = "utf-8") -> str:
        """GenerateDigitalSignature: the Base64 signature of the text's
        bytes with the loaded key."""
        data = _text.text_bytes(text, encoding, "text")
        alg = _algorithm(algorithm)
        return self._text_result("GenerateDigitalSignature",
                                 self._lib.GenerateDigitalSignature, alg,
                                 data).decode("ascii")

    def verify(self, text: Text, signature: Text, algorithm: str = "SHA256",
               *, encoding: str = "utf-8") -> None:
        """VerifyDigitalSignature: checks the signature (Base64 ``str`` or
        raw ``bytes``) against the loaded certificate. Returns when it is
        valid; raises InvalidSignature when not."""
        data = _text.text_bytes(text, encoding, "text")
        sig = _text.signature_text(signature)
        alg = _algorithm(algorithm)
        self._code_result("VerifyDigitalSignature",
                          self._lib.VerifyDigitalSignature, alg, data, sig,
                          verification=True)

    def verify_with(self, cert: Source, text: Text, signature: Text,
                    algorithm: str = "SHA256", *,
                    encoding: str = "utf-8") -> None:
        """VerifyDigitalSignatureEx: checks the signature against the given
        certificate (bytes, PEM text or path); nothing needs to be loaded.
        Raises InvalidSignature when it does not hold."""
        cert_text = _text.certificate_text(cert, "certificate")
        data = _text.text_bytes(text, encoding, "text")
        sig = _text.signature_text(signature)
        alg = _algorithm(algorithm)
        self._code_result("VerifyDigitalSignatureEx",
                          self._lib.VerifyDigitalSignatureEx, alg, data, sig,
                          cert_text, verification=True)

    def pkcs7_sign(self, text: Text, *, encoding: str = "utf-8") -> str:
        """GeneratePKCS7Signature: PKCS #7 signed data holding the text's
        bytes, Base64 DER."""
        data = _text.text_bytes(text, encoding, "text")
        return self._text_result("GeneratePKCS7Signature",
                                 self._lib.GeneratePKCS7Signature,
                                 data).decode("ascii")

    def pkcs7_verify(self, signed_data: Text, *,
                     ca: Union[None, Source, Sequence[Source]] = None
                     ) -> SignedData:
        """VerifyPKCS7Signature: checks signed data (Base64 or PEM ``str``,
        or DER ``bytes``). Raises InvalidSignature when it does not hold.

        Returns what the signed data says: ``content`` (the signed bytes)
        and ``signers`` (each with ``subject``, ``serial`` and
        ``signing_time``). With ``ca`` (CA certificates: bytes, PEM text,
        a path to a file or folder, or a list of them) every signer's
        certificate must also chain to one of them, with the certificates
        the signed data carries as intermediates; otherwise an Error says
        why.
        """
        data = _text.signature_text(signed_data, "signed data")
        roots = None
        if ca is not None:
            from . import _openssl

            roots = _openssl.ca_certificates(ca)
        self._code_result("VerifyPKCS7Signature",
                          self._lib.VerifyPKCS7Signature, data,
                          verification=True)
        from . import _openssl

        der = base64.b64decode(_text.strip_pem(data))
        view = _openssl.read_signed_data(der, self.library_path)
        if roots is not None:
            _openssl.check_chains(view, der, roots, self.library_path)
        return view.result()

    def sign_file(self, path: PathArg, algorithm: str = "SHA256", *,
                  out: Optional[PathArg] = None) -> str:
        """GenerateDigitalSignatureFile: signs the file's bytes, streamed.
        Returns the Base64 signature; with ``out`` the raw signature is
        written to that file instead and its path is returned."""
        source = _text.engine_path(path, "file")
        alg = _algorithm(algorithm)
        target = _text.engine_path(out, "output file") if out is not None else b""
        flag = b"FALSE" if out is not None else b"TRUE"
        result = self._text_result(
            "GenerateDigitalSignatureFile",
            lambda: self._lib.GenerateDigitalSignatureFile(alg, flag, source,
                                                           target),
            paths=(path,))
        if out is not None:
            return os.fspath(out)
        return result.decode("ascii")

    def verify_file(self, path: PathArg, signature_path: PathArg,
                    algorithm: str = "SHA256") -> None:
        """VerifyDigitalSignatureFile: checks the signature file (raw or
        Base64) of a file. Raises InvalidSignature when it does not hold,
        Error 3203 when a file cannot be read."""
        source = _text.engine_path(path, "file")
        sig = _text.engine_path(signature_path, "signature file")
        alg = _algorithm(algorithm)
        self._code_result(
            "VerifyDigitalSignatureFile",
            lambda: self._lib.VerifyDigitalSignatureFile(alg, source, sig),
            verification=True, paths=(path, signature_path))

    # ---- symmetric ciphers ----

    def _cipher(self, operation: str, algorithm: str, key: bytes, iv: bytes,
                data: bytes) -> bytes:
        alg = _text.ascii_bytes(algorithm, "cipher")
        views = []
        buffers = []
        try:
            for value, what in ((key, "key"), (iv, "IV"), (data, "data")):
                views.append(_text.data_view(value, what))
                # Checked before anything is copied: the lengths are int32_t.
                _check_length(views[-1].nbytes, what)
            for view in views:
                size = view.nbytes
                buffer = ((ctypes.c_ubyte * size).from_buffer_copy(view)
                          if size else (ctypes.c_ubyte * 1)())
                buffers.append((buffer, size))
        finally:
            for view in views:
                view.release()
        (k, k_len), (v, v_len), (d, d_len) = buffers
        out = _library._BYTES()
        out_len = ctypes.c_int32(0)
        function = getattr(self._lib, operation)
        try:
            with _library.process.lock:
                code, reason = self._run(lambda: function(
                    alg, k, k_len, v, v_len, d, d_len, ctypes.byref(out),
                    ctypes.byref(out_len)))
                if code != 0:
                    raise self._error(operation, code, reason)
                try:
                    return ctypes.string_at(out, out_len.value)
                finally:
                    self._lib.MEMFree(out)
        finally:
            ctypes.memset(k, 0, ctypes.sizeof(k))

    def encrypt(self, cipher: str, key: bytes, iv: bytes, data: bytes) -> bytes:
        """SymmetricEncrypt: ``cipher`` such as "SEED-CBC", "ARIA-128-CBC",
        "AES-128-ECB", "DES-EDE3-CBC" (ECB ignores the IV)."""
        return self._cipher("SymmetricEncrypt", cipher, key, iv, data)

    def decrypt(self, cipher: str, key: bytes, iv: bytes, data: bytes) -> bytes:
        """SymmetricDecrypt: the inverse of encrypt."""
        return self._cipher("SymmetricDecrypt", cipher, key, iv, data)

    def encrypt_file(self, cipher: str, key: bytes, iv: bytes,
                     source: "PathArg | BinaryIO",
                     destination: "PathArg | BinaryIO") -> int:
        """SymmetricEncrypt over a file of any size, streamed: the bytes of
        one encrypt() over the whole (those of ``openssl enc``) in a few
        megabytes of memory. Returns the number of bytes written.

        ``source`` and ``destination`` are paths or binary file objects
        (read to their end, written from where they are, left open). A
        source path must be a regular file or a FIFO. A destination path
        is written to a temporary file beside it and renamed over it only
        when complete: after an Error the old file is as it was, and no new
        one is left behind."""
        return self._cipher_stream("SymmetricEncrypt", cipher, key, iv,
                                   source, destination)

    def decrypt_file(self, cipher: str, key: bytes, iv: bytes,
                     source: "PathArg | BinaryIO",
                     destination: "PathArg | BinaryIO") -> int:
        """SymmetricDecrypt over a file of any size, streamed, as
        encrypt_file. A wrong key is found in the last piece (the padding),
        so a destination path is never made; a file object has the pieces
        before it written already."""
        return self._cipher_stream("SymmetricDecrypt", cipher, key, iv,
                                   source, destination)

    def _cipher_stream(self, operation: str, cipher: str, key: bytes,
                       iv: bytes, source: object, destination: object) -> int:
        _text.ascii_bytes(cipher, "cipher")
        if not self._open:
            raise Error(None, "the Session is closed")
        with _text.data_view(key, "key") as key_view:
            _check_length(key_view.nbytes, "key")
            k_len = key_view.nbytes
            k = ((ctypes.c_ubyte * k_len).from_buffer_copy(key_view)
                 if k_len else (ctypes.c_ubyte * 1)())
        try:
            with _text.data_view(iv, "IV") as iv_view:
                _check_length(iv_view.nbytes, "IV")
                first_iv = iv_view.tobytes()
            function = getattr(self._lib, operation)
            names: dict = {}

            reader = _stream.Reader(source)
            try:
                writer = _stream.Writer(destination)
                # A file the package opened itself is written from the
                # library's buffer on a thread of its own, while the next
                # piece is enciphered; a caller's object gets bytes of its
                # own (it may keep what it is given), on the caller's
                # thread.
                behind = _stream.WriteBehind(writer) if writer.direct else None

                def call(algorithm: str, piece_iv: bytes, data: bytearray,
                         length: int) -> tuple:
                    alg = names.get(algorithm)
                    if alg is None:
                        alg = names[algorithm] = _text.ascii_bytes(algorithm,
                                                                   "cipher")
                    v_len = len(piece_iv)
                    v = ((ctypes.c_ubyte * v_len).from_buffer_copy(piece_iv)
                         if v_len else (ctypes.c_ubyte * 1)())
                    d = (ctypes.c_ubyte * len(data)).from_buffer(data)
                    out = _library._BYTES()
                    out_len = ctypes.c_int32(0)

                    def release() -> None:
                        if out:
                            with _library.process.lock:
                                self._lib.MEMFree(out)

                    with _library.process.lock:
                        code, reason = self._run(
                            function, alg, k, k_len, v, v_len, d, length,
                            ctypes.byref(out), ctypes.byref(out_len))
                        if code != 0:
                            release()
                            raise self._error(operation, code, reason)
                    address = ctypes.cast(out, ctypes.c_void_p).value
                    size = out_len.value
                    if not address or size <= 0:
                        release()
                        return b"", 0
                    try:
                        kept = min(size, 16)
                        tail = ctypes.string_at(address + size - kept, kept)
                        if behind is None:
                            writer.write(ctypes.string_at(address, size))
                    except BaseException:
                        release()
                        raise
                    if behind is None:
                        release()
                    else:
                        behind.submit(
                            (ctypes.c_char * size).from_address(address),
                            release)
                    return tail, size

                try:
                    total = _stream.run(call, cipher, first_iv,
                                        operation == "SymmetricEncrypt",
                                        reader)
                    if behind is not None:
                        behind.finish()
                    writer.commit()
                except BaseException:
                    if behind is not None:
                        try:
                            behind.finish()
                        except BaseException:
                            pass
                    writer.abort()
                    raise
            finally:
                reader.close()
            return total
        finally:
            ctypes.memset(k, 0, ctypes.sizeof(k))

    # ---- policies ----

    def set_allowed(self, policies: Union[str, Sequence[str]]) -> None:
        """SetAllowedCert: the accepted certificate policy OIDs ("ANY"
        accepts every policy)."""
        if isinstance(policies, str):
            joined = policies
        elif (isinstance(policies, Sequence)
              and all(isinstance(p, str) for p in policies)):
            joined = "|".join(policies)
        else:
            raise TypeError("policies must be a str or a sequence of str, "
                            "not " + type(policies).__name__)
        data = _text.ascii_bytes(joined, "policy list")
        self._code_result("SetAllowedCert",
                          lambda: self._lib.SetAllowedCert(data))

    def is_allowed(self) -> bool:
        """IsAllowedCert: whether the loaded certificate's policy is on the
        list. A missing list or certificate is an Error, not False."""
        with _library.process.lock:
            result, reason = self._run(self._lib.IsAllowedCert)
            if result == 1:
                return True
            code = self._lib.GetLastErrorCode()
            if code in (1301, 1302):
                return False
            raise self._error("IsAllowedCert", code, reason)

    def _place(self, operation: str, folder: Optional[PathArg], suffix: str,
               default_index: int, set_path: Callable, set_default: Callable
               ) -> Path:
        suffix_bytes = _text.text_bytes(suffix, "utf-8", "suffix")
        _check_int(default_index, "default_index")
        if folder is not None:
            where = _text.folder_bytes(folder, "folder")
            result = self._text_result(
                operation + "Path", lambda: set_path(where, suffix_bytes))
        else:
            result = self._text_result(
                operation + "DefaultPath",
                lambda: set_default(default_index, suffix_bytes))
        return Path(os.fsdecode(result))

    def policy_path(self, folder: Optional[PathArg] = None, suffix: str = "",
                    *, default_index: int = 0) -> Path:
        """SetPolicyPath (with a folder) or SetPolicyDefaultPath: chooses
        the policy file, creating its folder; returns its path."""
        return self._place("SetPolicy", folder, suffix, default_index,
                           self._lib.SetPolicyPath,
                           self._lib.SetPolicyDefaultPath)

    def save_policy(self, content: PolicyContent,
                    folder: Optional[PathArg] = None, suffix: str = "", *,
                    default_index: int = 0) -> Path:
        """SavePolicyFile: writes a PolicyFile (or any sections, as a
        mapping) at the chosen place; returns the file's path."""
        records = Records(policy_sections(content))
        path = self.policy_path(folder, suffix, default_index=default_index)
        self._code_result("SavePolicyFile", lambda: self._lib.SavePolicyFile(
            records.records, records.section_count, records.entry_counts))
        return path

    def load_policy(self, folder: Optional[PathArg] = None, suffix: str = "",
                    *, default_index: int = 0) -> Path:
        """LoadPolicyFile: reads the policy file and hands it to the Engine
        (and to the selection dialog); returns the file's path."""
        path = self.policy_path(folder, suffix, default_index=default_index)
        self._code_result("LoadPolicyFile", self._lib.LoadPolicyFile)
        return path

    # ---- time-stamps ----

    def tsa_path(self, folder: Optional[PathArg] = None, suffix: str = "", *,
                 default_index: int = 0) -> Path:
        """SetTSAPath (with a folder) or SetTSADefaultPath: chooses the TSA
        server list, creating its folder; returns its path."""
        path = self._place("SetTSA", folder, suffix, default_index,
                           self._lib.SetTSAPath, self._lib.SetTSADefaultPath)
        self._tsa_place = (folder, suffix, default_index, False)
        return path

    def save_tsa(self, content: TsaContent, folder: Optional[PathArg] = None,
                 suffix: str = "", *, default_index: int = 0) -> Path:
        """SaveTSAFile: writes a TsaList, one TsaServer, or any sections at
        the chosen place; returns the file's path."""
        records = Records(tsa_sections(content))
        path = self.tsa_path(folder, suffix, default_index=default_index)
        self._code_result("SaveTSAFile", lambda: self._lib.SaveTSAFile(
            records.records, records.section_count, records.entry_counts))
        return path

    def load_tsa(self, folder: Optional[PathArg] = None, suffix: str = "", *,
                 default_index: int = 0) -> Path:
        """LoadTSAFile: reads the TSA server list the time-stamps use."""
        path = self.tsa_path(folder, suffix, default_index=default_index)
        self._code_result("LoadTSAFile", self._lib.LoadTSAFile)
        self._tsa_place = (folder, suffix, default_index, True)
        return path

    def timestamp(self, text: Text, *, server: Optional[TsaServer] = None,
                  url: Optional[str] = None, user: Optional[str] = None,
                  password: Optional[str] = None, hash: str = "SHA256",
                  encoding: str = "utf-8") -> bytes:
        """GenerateTSA: an RFC 3161 time-stamp response (DER) for the
        text's bytes.

        Without a server, from the default server of the loaded TSA list
        (load_tsa). With ``server`` (a TsaServer) or ``url`` (with ``user``,
        ``password`` and ``hash``; the port is taken from the URL) the
        time-stamp is asked from that server: the library takes servers
        only from a TSA file, so the package writes it into a private
        temporary folder (memory-backed where the system has one), loads
        it and removes it before asking; the list loaded before, if any, is
        loaded again afterwards.
        """
        data = _text.text_bytes(text, encoding, "text")
        if server is not None and url is not None:
            raise TypeError("give server or url, not both")
        if url is not None:
            server = TsaServer(url=url, user=user, password=password,
                               hash=hash)
        elif user is not None or password is not None:
            raise TypeError("user and password go with url")
        if server is not None and not isinstance(server, TsaServer):
            raise TypeError("server must be a TsaServer, not "
                            + type(server).__name__)
        with _library.process.lock:
            if server is not None:
                restore = self._tsa_place
                try:
                    self._load_private_tsa(server)
                    return self._timestamp(data)
                finally:
                    self._restore_tsa(restore)
            return self._timestamp(data)

    def _timestamp(self, data: bytes) -> bytes:
        response = self._text_result("GenerateTSA",
                                     lambda: self._lib.GenerateTSA(data))
        return base64.b64decode(response)

    def _load_private_tsa(self, server: TsaServer) -> None:
        records = Records(tsa_sections(TsaList([server])))
        shm = "/dev/shm"
        where = shm if os.path.isdir(shm) and os.access(shm, os.W_OK) else None
        folder = tempfile.mkdtemp(prefix="wendrelpyx-tsa-", dir=where)
        try:
            self._place("SetTSA", folder, "", 0, self._lib.SetTSAPath,
                        self._lib.SetTSADefaultPath)
            self._tsa_place = None
            self._code_result("SaveTSAFile", lambda: self._lib.SaveTSAFile(
                records.records, records.section_count, records.entry_counts))
            self._code_result("LoadTSAFile", self._lib.LoadTSAFile)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def _restore_tsa(self, place: Optional[tuple]) -> None:
        if place is None:
            return
        folder, suffix, default_index, loaded = place
        try:
            if loaded:
                self.load_tsa(folder, suffix, default_index=default_index)
            else:
                self.tsa_path(folder, suffix, default_index=default_index)
        except Error:
            self._tsa_place = None
