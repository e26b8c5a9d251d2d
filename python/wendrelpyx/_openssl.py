"""Reading signed data and checking signers' chains with OpenSSL's
libcrypto, the one the Engine beside the library uses (already loaded in
the process when the Engine is OpenSSL's; else looked for beside the
library, then by its usual name)."""

from __future__ import annotations

import base64
import ctypes
import os
import re
import sys
from dataclasses import dataclass, field
from datetime import datetime, timezone
from pathlib import Path
from typing import Optional, Sequence, Union

from . import _files
from .errors import CertificateExpired, Error
from .signed_data import SignedData, Signer

_P = ctypes.c_void_p
_I = ctypes.c_int

NID_PKCS7_SIGNED = 22
NID_SIGNING_TIME = 52
V_ASN1_UTCTIME = 23
V_ASN1_GENERALIZEDTIME = 24
BIO_CTRL_INFO = 3
# XN_FLAG_RFC2253 without ASN1_STRFLGS_ESC_MSB: UTF-8 names as they are.
NAME_FLAGS = 0x1110313
X509_V_ERR_CERT_HAS_EXPIRED = 10

_PROTOTYPES = {
    "d2i_CMS_ContentInfo": (_P, [_P, ctypes.POINTER(_P), ctypes.c_long]),
    "CMS_ContentInfo_free": (None, [_P]),
    "CMS_get0_type": (_P, [_P]),
    "OBJ_obj2nid": (_I, [_P]),
    "CMS_get0_content": (ctypes.POINTER(_P), [_P]),
    "ASN1_STRING_get0_data": (_P, [_P]),
    "ASN1_STRING_length": (_I, [_P]),
    "CMS_get1_certs": (_P, [_P]),
    "CMS_get0_SignerInfos": (_P, [_P]),
    "CMS_SignerInfo_get0_signer_id": (
        _I, [_P, ctypes.POINTER(_P), ctypes.POINTER(_P), ctypes.POINTER(_P)]),
    "CMS_SignerInfo_cert_cmp": (_I, [_P, _P]),
    "CMS_signed_get_attr_by_NID": (_I, [_P, _I, _I]),
    "CMS_signed_get_attr": (_P, [_P, _I]),
    "X509_ATTRIBUTE_get0_type": (_P, [_P, _I]),
    "ASN1_TYPE_get": (_I, [_P]),
    "OPENSSL_sk_num": (_I, [_P]),
    "OPENSSL_sk_value": (_P, [_P, _I]),
    "OPENSSL_sk_new_null": (_P, []),
    "OPENSSL_sk_push": (_I, [_P, _P]),
    "OPENSSL_sk_pop_free": (None, [_P, _P]),
    "OPENSSL_sk_free": (None, [_P]),
    "X509_free": (None, [_P]),
    "d2i_X509": (_P, [_P, ctypes.POINTER(_P), ctypes.c_long]),
    "i2d_X509": (_I, [_P, ctypes.POINTER(_P)]),
    "X509_get_subject_name": (_P, [_P]),
    "X509_get0_serialNumber": (_P, [_P]),
    "X509_NAME_print_ex": (_I, [_P, _P, _I, ctypes.c_ulong]),
    "BIO_s_mem": (_P, []),
    "BIO_new": (_P, [_P]),
    "BIO_ctrl": (ctypes.c_long, [_P, _I, ctypes.c_long, _P]),
    "BIO_free": (_I, [_P]),
    "ASN1_INTEGER_to_BN": (_P, [_P, _P]),
    "BN_bn2dec": (_P, [_P]),
    "BN_free": (None, [_P]),
    "CRYPTO_free": (None, [_P, ctypes.c_char_p, _I]),
    "X509_STORE_new": (_P, []),
    "X509_STORE_free": (None, [_P]),
    "X509_STORE_add_cert": (_I, [_P, _P]),
    "X509_STORE_CTX_new": (_P, []),
    "X509_STORE_CTX_free": (None, [_P]),
    "X509_STORE_CTX_init": (_I, [_P, _P, _P, _P]),
    "X509_verify_cert": (_I, [_P]),
    "X509_STORE_CTX_get_error": (_I, [_P]),
    "X509_verify_cert_error_string": (ctypes.c_char_p, [ctypes.c_long]),
    "ERR_clear_error": (None, []),
}

_crypto: Optional[ctypes.CDLL] = None


def _names() -> list[str]:
    if os.name == "nt":
        return ["libcrypto-3-x64.dll", "libcrypto-3.dll"]
    if sys.platform == "darwin":
        return ["libcrypto.3.dylib"]
    return ["libcrypto.so.3"]


def crypto(library_path: Optional[Path] = None) -> ctypes.CDLL:
    global _crypto
    if _crypto is not None:
        return _crypto
    tried = []
    for name in _names():
        if library_path is not None:
            tried.append(str(library_path.parent / name))
        tried.append(name)
    lib = None
    for candidate in tried:
        try:
            lib = ctypes.CDLL(candidate)
            break
        except OSError:
            continue
    if lib is None:
        raise Error(None, "reading signed data needs OpenSSL 3's libcrypto; "
                          "tried: " + ", ".join(tried))
    try:
        for name, (restype, argtypes) in _PROTOTYPES.items():
            function = getattr(lib, name)
            function.restype = restype
            function.argtypes = argtypes
    except AttributeError as exc:
        raise Error(None, f"the libcrypto found lacks {exc}") from None
    _crypto = lib
    return lib


def _buffer(der: bytes):
    buf = ctypes.create_string_buffer(der, len(der))
    return buf, _P(ctypes.addressof(buf))


def _d2i(function, der: bytes) -> Optional[int]:
    _buf, pointer = _buffer(der)
    return function(None, ctypes.byref(pointer), len(der))


def _string(lib: ctypes.CDLL, asn1: int) -> bytes:
    data = lib.ASN1_STRING_get0_data(asn1)
    size = lib.ASN1_STRING_length(asn1)
    return ctypes.string_at(data, size) if data and size > 0 else b""


def _name(lib: ctypes.CDLL, name: int) -> str:
    bio = lib.BIO_new(lib.BIO_s_mem())
    if not bio:
        return ""
    try:
        lib.X509_NAME_print_ex(bio, name, 0, NAME_FLAGS)
        data = _P()
        size = lib.BIO_ctrl(bio, BIO_CTRL_INFO, 0, ctypes.byref(data))
        raw = ctypes.string_at(data, size) if data and size > 0 else b""
    finally:
        lib.BIO_free(bio)
    return raw.decode("utf-8", "replace")


def _serial(lib: ctypes.CDLL, integer: int) -> str:
    bn = lib.ASN1_INTEGER_to_BN(integer, None)
    if not bn:
        return ""
    try:
        text = lib.BN_bn2dec(bn)
        if not text:
            return ""
        try:
            return ctypes.string_at(text).decode("ascii")
        finally:
            lib.CRYPTO_free(text, None, 0)
    finally:
        lib.BN_free(bn)


def _der(lib: ctypes.CDLL, cert: int) -> bytes:
    size = lib.i2d_X509(cert, None)
    if size <= 0:
        return b""
    buf = ctypes.create_string_buffer(size)
    pointer = _P(ctypes.addressof(buf))
    lib.i2d_X509(cert, ctypes.byref(pointer))
    return buf.raw


class _AsnType(ctypes.Structure):
    _fields_ = [("type", _I), ("value", _P)]


def _time(lib: ctypes.CDLL, asn1_type: int) -> Optional[datetime]:
    kind = lib.ASN1_TYPE_get(asn1_type)
    if kind not in (V_ASN1_UTCTIME, V_ASN1_GENERALIZEDTIME):
        return None
    value = _AsnType.from_address(asn1_type).value
    if not value:
        return None
    text = _string(lib, value).decode("ascii", "replace")
    match = re.fullmatch(r"(\d{2}|\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})"
                         r"(?:\.\d+)?Z", text)
    if not match:
        return None
    year = int(match.group(1))
    if len(match.group(1)) == 2:
        year += 2000 if year < 50 else 1900
    try:
        return datetime(year, *(int(g) for g in match.groups()[1:]),
                        tzinfo=timezone.utc)
    except ValueError:
        return None


@dataclass
class View:
    content: Optional[bytes]
    signers: list[Signer] = field(default_factory=list)
    carried: list[bytes] = field(default_factory=list)

    def result(self) -> SignedData:
        return SignedData(self.content, tuple(self.signers))


def read_signed_data(der: bytes, library_path: Optional[Path] = None) -> View:
    """The content, signers and carried certificates of signed data (DER)
    the library has verified."""
    lib = crypto(library_path)
    cms = _d2i(lib.d2i_CMS_ContentInfo, der)
    if not cms:
        lib.ERR_clear_error()
        raise Error(None, "the signed data was verified but cannot be read "
                          "here")
    try:
        if lib.OBJ_obj2nid(lib.CMS_get0_type(cms)) != NID_PKCS7_SIGNED:
            raise Error(None, "the data is not PKCS #7 signed data")
        content_pointer = lib.CMS_get0_content(cms)
        content = None
        if content_pointer and content_pointer[0]:
            content = _string(lib, content_pointer[0])
        view = View(content)
        certs = lib.CMS_get1_certs(cms)
        try:
            count = lib.OPENSSL_sk_num(certs) if certs else 0
            all_certs = [lib.OPENSSL_sk_value(certs, k) for k in range(count)]
            view.carried = [_der(lib, c) for c in all_certs]
            infos = lib.CMS_get0_SignerInfos(cms)
            for i in range(lib.OPENSSL_sk_num(infos) if infos else 0):
                info = lib.OPENSSL_sk_value(infos, i)
                view.signers.append(_signer(lib, info, all_certs))
        finally:
            if certs:
                lib.OPENSSL_sk_pop_free(
                    certs, ctypes.cast(lib.X509_free, _P))
        return view
    finally:
        lib.CMS_ContentInfo_free(cms)
        lib.ERR_clear_error()


def _signer(lib: ctypes.CDLL, info: int, certs: list) -> Signer:
    subject, serial, cert_der = "", "", None
    keyid, issuer, number = _P(), _P(), _P()
    if (lib.CMS_SignerInfo_get0_signer_id(info, ctypes.byref(keyid),
                                          ctypes.byref(issuer),
                                          ctypes.byref(number)) == 1
            and number):
        serial = _serial(lib, number)
    for cert in certs:
        if lib.CMS_SignerInfo_cert_cmp(info, cert) == 0:
            subject = _name(lib, lib.X509_get_subject_name(cert))
            serial = _serial(lib, lib.X509_get0_serialNumber(cert))
            cert_der = _der(lib, cert)
            break
    signing_time = None
    at = lib.CMS_signed_get_attr_by_NID(info, NID_SIGNING_TIME, -1)
    if at >= 0:
        attribute = lib.CMS_signed_get_attr(info, at)
        value = lib.X509_ATTRIBUTE_get0_type(attribute, 0) if attribute else None
        if value:
            signing_time = _time(lib, value)
    return Signer(subject, serial, signing_time, cert_der)


_PEM = re.compile(rb"-----BEGIN (?:X509 |TRUSTED )?CERTIFICATE-----"
                  rb"(.*?)-----END (?:X509 |TRUSTED )?CERTIFICATE-----", re.S)

CaSource = Union[bytes, bytearray, memoryview, str, "os.PathLike[str]"]


def _certificates_in(data: bytes) -> list[bytes]:
    found = [base64.b64decode(b"".join(m.group(1).split()))
             for m in _PEM.finditer(data)]
    return found if found else [data]


def ca_certificates(ca: Union[CaSource, Sequence[CaSource]]) -> list[bytes]:
    """The DER certificates of the ``ca`` argument: bytes (DER or PEM), PEM
    text, a file, a folder of files (names starting with a dot skipped), or
    a list of these."""
    sources = (list(ca) if isinstance(ca, (list, tuple)) else [ca])
    result: list[bytes] = []
    for source in sources:
        if isinstance(source, (bytes, bytearray, memoryview)):
            result += _certificates_in(bytes(source))
        elif isinstance(source, str) and "-----BEGIN" in source:
            result += _certificates_in(source.encode("ascii", "replace"))
        elif isinstance(source, (str, os.PathLike)):
            path = Path(source)
            if path.is_dir():
                for child in sorted(path.iterdir()):
                    if not child.name.startswith(".") and child.is_file():
                        result += _certificates_in(
                            _files.read_small(child, "CA certificate"))
            else:
                result += _certificates_in(
                    _files.read_small(path, "CA certificate"))
        else:
            raise TypeError("ca must be bytes, PEM text, a path or a list "
                            "of them, not " + type(source).__name__)
    if not result:
        raise Error(None, "no CA certificate given")
    return result


def check_chains(view: View, der: bytes, roots: list[bytes],
                 library_path: Optional[Path] = None) -> None:
    """Every signer's certificate must chain to one of roots, with the
    carried certificates as intermediates (OpenSSL's verification at the
    present time)."""
    lib = crypto(library_path)
    store = lib.X509_STORE_new()
    chain = lib.OPENSSL_sk_new_null()
    owned: list[int] = []
    try:
        added = 0
        for root in roots:
            cert = _d2i(lib.d2i_X509, root)
            if cert:
                owned.append(cert)
                added += lib.X509_STORE_add_cert(store, cert) == 1
        if added == 0:
            raise Error(None, "none of the CA certificates can be read")
        for carried in view.carried:
            cert = _d2i(lib.d2i_X509, carried)
            if cert:
                owned.append(cert)
                lib.OPENSSL_sk_push(chain, cert)
        for signer in view.signers:
            _check_one(lib, store, chain, signer, owned)
    finally:
        lib.OPENSSL_sk_free(chain)
        for cert in owned:
            lib.X509_free(cert)
        lib.X509_STORE_free(store)
        lib.ERR_clear_error()


def _check_one(lib, store, chain, signer: Signer, owned: list) -> None:
    if signer.certificate is None:
        raise Error(None, f"the signer (serial {signer.serial}) has no "
                          "certificate in the signed data; its chain cannot "
                          "be checked")
    cert = _d2i(lib.d2i_X509, signer.certificate)
    if not cert:
        raise Error(None, "the signer's certificate cannot be read")
    owned.append(cert)
    ctx = lib.X509_STORE_CTX_new()
    if not ctx:
        raise Error(None, "cannot check the chain")
    try:
        if lib.X509_STORE_CTX_init(ctx, store, cert, chain) != 1:
            raise Error(None, "cannot check the chain")
        if lib.X509_verify_cert(ctx) == 1:
            return
        code = lib.X509_STORE_CTX_get_error(ctx)
        reason = lib.X509_verify_cert_error_string(code) or b"?"
        kind = (CertificateExpired if code == X509_V_ERR_CERT_HAS_EXPIRED
                else Error)
        raise kind(None, f"the signer {signer.subject} does not chain to the "
                         f"CA certificates given: "
                         f"{reason.decode('ascii', 'replace')}")
    finally:
        lib.X509_STORE_CTX_free(ctx)
