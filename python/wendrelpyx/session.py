"""The library session: Initialize to Destroy, and every operation."""

from __future__ import annotations

import atexit
import base64
import ctypes
import os
import shutil
import tempfile
import threading
from datetime import datetime, timezone
from pathlib import Path
from types import MappingProxyType
from typing import (Callable, Iterable, Mapping, Optional, Sequence, TypeVar,
                    Union)

from . import _library, _text
from ._diagnostics import (SETTING, Channel, EngineReason, host_destination,
                           with_setting)
from ._text import Source, Text
from .config import (PolicyContent, Records, TsaContent, TsaList, TsaServer,
                     policy_sections, tsa_sections)
from .errors import Code, Error, FileNotFound, kind_of
from .signed_data import SignedData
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


class _Process:
    """What the process holds once: the loaded library, the Engine beside
    it, the open session, the descriptor the library writes its diagnostic
    lines to, and the lock that serialises every library call (the library
    takes none)."""

    def __init__(self) -> None:
        self.lock = threading.RLock()
        self.lib: Optional[ctypes.CDLL] = None
        self.lib_path: Optional[Path] = None
        self.engine_lib: Optional[ctypes.CDLL] = None
        self.session: Optional["Session"] = None
        self.exit_hook = False
        self.channel = Channel()

    def library(self, explicit: Optional[PathArg]) -> ctypes.CDLL:
        with self.lock:
            if self.lib is not None:
                if explicit is not None or os.environ.get(_library.ENVIRONMENT):
                    wanted = _library.find_library(explicit)
                    if wanted != self.lib_path:
                        raise Error(None, f"this process uses the library "
                                          f"{self.lib_path} already, not "
                                          f"{wanted}")
                return self.lib
            path = _library.find_library(explicit)
            self.lib = _library.load(path)
            self.lib_path = path
            return self.lib

    def engine(self, explicit: Optional[PathArg]) -> ctypes.CDLL:
        with self.lock:
            if self.engine_lib is None:
                path = (self.lib_path if self.lib is not None and explicit is None
                        else _library.find_library(explicit))
                self.engine_lib = _library.load_engine(path)
            return self.engine_lib

    def run(self, function: Callable[[], T]) -> T:
        with self.lock:
            return function()

    # A fork waits for a call in progress to end (the child then finds the
    # library between two calls) and the child starts with the lock free
    # and a diagnostic file of its own.
    def before_fork(self) -> None:
        self.lock.acquire()

    def after_fork_in_parent(self) -> None:
        self.lock.release()

    def after_fork_in_child(self) -> None:
        try:
            self.lock.release()
        except RuntimeError:
            self.lock = threading.RLock()
        self.channel.renew_in_child()


_engine_call = _Process()
if hasattr(os, "register_at_fork"):
    os.register_at_fork(before=_engine_call.before_fork,
                        after_in_parent=_engine_call.after_fork_in_parent,
                        after_in_child=_engine_call.after_fork_in_child)


def _close_at_exit() -> None:
    session = _engine_call.session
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
        with _engine_call.lock:
            if _engine_call.session is not None:
                raise Error(None, "a Session is already open in this process: "
                                  "the library keeps one state per process; "
                                  "close that Session before opening another")
            lib = _engine_call.library(library)
            self._lib = lib
            self._tsa_place: Optional[tuple] = None
            channel = _engine_call.channel
            channel.forward = host_destination(os.environ.get(SETTING))
            setting = channel.setting()
            rc = with_setting(setting, lib.Initialize)
            reason = channel.reason()
            if rc != 0:
                error = self._error("Initialize", rc, reason)
                lib.Destroy()
                raise error
            # EUC-KR in: the library passes the caller's bytes through
            # unchanged (it converts only UTF-8 input). UTF-8 out: the
            # Engine's UTF-8 texts (the certificate information) come back
            # as they are.
            rc = lib.SetCharset(b"EUC-KR", b"UTF-8")
            if rc != 0:
                error = self._error("SetCharset", rc, channel.reason())
                lib.Destroy()
                raise error
            self._open = True
            _engine_call.session = self
            if not _engine_call.exit_hook:
                atexit.register(_close_at_exit)
                _engine_call.exit_hook = True

    # ---- lifecycle ----

    def close(self) -> None:
        """Destroy: unloads the certificate and releases the library's
        objects. Safe to call again."""
        with _engine_call.lock:
            if not self._open:
                return
            self._open = False
            self._lib.Destroy()
            if _engine_call.session is self:
                _engine_call.session = None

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
        assert _engine_call.lib_path is not None
        return _engine_call.lib_path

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

    def _run(self, function: Callable[[], T]) -> tuple[T, Optional[EngineReason]]:
        """Runs one library call (under the lock, held by the caller);
        returns its result and the Engine's reason, if the call wrote
        one."""
        if not self._open:
            raise Error(None, "the Session is closed")
        channel = _engine_call.channel
        channel.take()  # nothing left over may pass for this call's reason
        result = function()
        return result, channel.reason()

    def _text_result(self, operation: str, function: Callable[[], Optional[int]],
                     paths: Iterable[Optional[PathArg]] = ()) -> bytes:
        """Runs an export that returns a result buffer; a null result is a
        failure."""
        with _engine_call.lock:
            pointer, reason = self._run(function)
            if not pointer:
                raise self._error(operation, None, reason, paths=paths)
            try:
                return ctypes.string_at(pointer)
            finally:
                self._lib.MEMFree(pointer)

    def _optional_text(self, function: Callable[[], Optional[int]]
                       ) -> Optional[bytes]:
        with _engine_call.lock:
            pointer, _ = self._run(function)
            if not pointer:
                return None
            try:
                return ctypes.string_at(pointer)
            finally:
                self._lib.MEMFree(pointer)

    def _code_result(self, operation: str, function: Callable[[], int],
                     verification: bool = False,
                     paths: Iterable[Optional[PathArg]] = ()) -> None:
        with _engine_call.lock:
            code, reason = self._run(function)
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
        from . import store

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
        with _engine_call.lock:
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
        with _engine_call.lock:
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
        with _engine_call.lock:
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
        alg = _text.ascii_bytes(algorithm, "algorithm")
        return self._text_result(
            "GenerateDigitalSignature",
            lambda: self._lib.GenerateDigitalSignature(alg, data)
        ).decode("ascii")

    def verify(self, text: Text, signature: Text, algorithm: str = "SHA256",
               *, encoding: str = "utf-8") -> None:
        """VerifyDigitalSignature: checks the signature (Base64 ``str`` or
        raw ``bytes``) against the loaded certificate. Returns when it is
        valid; raises InvalidSignature when not."""
        data = _text.text_bytes(text, encoding, "text")
        sig = _text.signature_text(signature)
        alg = _text.ascii_bytes(algorithm, "algorithm")
        self._code_result(
            "VerifyDigitalSignature",
            lambda: self._lib.VerifyDigitalSignature(alg, data, sig),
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
        alg = _text.ascii_bytes(algorithm, "algorithm")
        self._code_result(
            "VerifyDigitalSignatureEx",
            lambda: self._lib.VerifyDigitalSignatureEx(alg, data, sig,
                                                       cert_text),
            verification=True)

    def pkcs7_sign(self, text: Text, *, encoding: str = "utf-8") -> str:
        """GeneratePKCS7Signature: PKCS #7 signed data holding the text's
        bytes, Base64 DER."""
        data = _text.text_bytes(text, encoding, "text")
        return self._text_result(
            "GeneratePKCS7Signature",
            lambda: self._lib.GeneratePKCS7Signature(data)).decode("ascii")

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
                          lambda: self._lib.VerifyPKCS7Signature(data),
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
        alg = _text.ascii_bytes(algorithm, "algorithm")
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
        alg = _text.ascii_bytes(algorithm, "algorithm")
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
            with _engine_call.lock:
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
        with _engine_call.lock:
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
        with _engine_call.lock:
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
