"""Text signatures, PKCS #7 signed data and file signatures, checked with
the openssl command line."""

from __future__ import annotations

import base64
import os
import subprocess

import pytest

import wendrelpyx
from conftest import openssl, openssl_verifies

KOREAN = "홍길동 님의 계약서: 금액 1,000,000원"
ONLY_UTF8 = "서명 😀"  # no CP949 form


@pytest.mark.parametrize("text, encoding, signed", [
    (KOREAN, "utf-8", KOREAN.encode("utf-8")),
    (KOREAN, "euc-kr", KOREAN.encode("cp949")),
    ("똠방각하", "EUC-KR", "똠방각하".encode("cp949")),  # beyond strict EUC-KR
    (ONLY_UTF8, "utf-8", ONLY_UTF8.encode("utf-8")),
    (b"\xb1\xe8 raw \xff bytes", "utf-8", b"\xb1\xe8 raw \xff bytes"),
])
def test_text_is_signed_as_exactly_these_bytes(world, loaded, tmp_path, text,
                                               encoding, signed):
    signature = loaded.sign(text, encoding=encoding)
    assert openssl_verifies(world, signed, signature, tmp_path)
    loaded.verify(text, signature, encoding=encoding)
    loaded.verify(signed, signature)
    loaded.verify(signed, base64.b64decode(signature))  # raw bytes too


def test_the_two_encodings_sign_different_bytes(world, loaded, tmp_path):
    signature = loaded.sign(KOREAN)
    assert not openssl_verifies(world, KOREAN.encode("cp949"), signature,
                                tmp_path)
    with pytest.raises(wendrelpyx.InvalidSignature):
        loaded.verify(KOREAN, signature, encoding="euc-kr")


def test_a_text_cp949_cannot_hold_is_refused_before_the_call(loaded):
    with pytest.raises(wendrelpyx.Error, match="cp949") as caught:
        loaded.sign(ONLY_UTF8, encoding="euc-kr")
    assert caught.value.code is None


@pytest.mark.parametrize("call", ["sign", "verify", "pkcs7_sign", "timestamp"])
def test_a_nul_byte_points_to_file_signatures(loaded, call):
    args = {"sign": ("a\0b",), "verify": ("a\0b", "AAAA"),
            "pkcs7_sign": (b"a\0b",), "timestamp": ("a\0b",)}[call]
    with pytest.raises(wendrelpyx.Error, match="NUL.*sign_file"):
        getattr(loaded, call)(*args)


@pytest.mark.parametrize("algorithm, digest, pss", [
    ("SHA256", "sha256", False),
    ("SHA1", "sha1", False),
    ("sha512WithRSAEncryption", "sha512", False),
    ("SHA256-PSS", "sha256", True),
])
def test_algorithms(world, loaded, tmp_path, algorithm, digest, pss):
    signature = loaded.sign(KOREAN, algorithm)
    data = tmp_path / "data"
    data.write_bytes(KOREAN.encode())
    sig = tmp_path / "sig"
    sig.write_bytes(base64.b64decode(signature))
    args = ["dgst", f"-{digest}", "-verify", world.public_key, "-signature",
            sig]
    if pss:
        args += ["-sigopt", "rsa_padding_mode:pss", "-sigopt",
                 "rsa_pss_saltlen:-1"]
    openssl(*args, data)
    loaded.verify(KOREAN, signature, algorithm)


def test_an_unknown_algorithm_is_an_error_not_a_refusal(loaded):
    with pytest.raises(wendrelpyx.Error) as caught:
        loaded.sign("text", "MD5")
    assert caught.value.code == 3101
    assert caught.value.engine_code == 0x15FB0401


def test_a_refused_signature_raises_invalid_signature(loaded):
    signature = loaded.sign(KOREAN)
    with pytest.raises(wendrelpyx.InvalidSignature) as caught:
        loaded.verify(KOREAN + ".", signature)
    error = caught.value
    assert error.code == 3102
    assert error.engine_code == 0x15FB0403
    assert "not valid" in error.detail
    assert "검증" in error.message


def test_verify_with_a_certificate_alone(world, session, loaded, tmp_path):
    signature = loaded.sign(KOREAN)
    loaded.unload()
    for cert in (world.cert, world.cert_pem.read_text(),
                 world.cert.read_bytes()):
        session.verify_with(cert, KOREAN, signature)
    with pytest.raises(wendrelpyx.InvalidSignature) as caught:
        session.verify_with(world.cert, "other", signature)
    assert caught.value.code == 3103


def test_pkcs7_signed_data_carries_the_exact_bytes(world, loaded, tmp_path):
    for encoding, content in (("utf-8", KOREAN.encode()),
                              ("euc-kr", KOREAN.encode("cp949"))):
        signed = loaded.pkcs7_sign(KOREAN, encoding=encoding)
        der = tmp_path / "signed.der"
        der.write_bytes(base64.b64decode(signed))
        out = tmp_path / "content"
        openssl("cms", "-verify", "-inform", "DER", "-in", der, "-CAfile",
                world.ca_pem, "-purpose", "any", "-out", out)
        assert out.read_bytes() == content
        loaded.pkcs7_verify(signed)
        loaded.pkcs7_verify(base64.b64decode(signed))


def test_damaged_signed_data_is_refused(loaded):
    der = bytearray(base64.b64decode(loaded.pkcs7_sign(KOREAN)))
    content = der.find(KOREAN.encode())
    der[content] ^= 1
    with pytest.raises(wendrelpyx.InvalidSignature) as caught:
        loaded.pkcs7_verify(bytes(der))
    assert caught.value.engine_code == 0x15FB0502


# ---- files ----

@pytest.fixture
def korean_folder(tmp_path):
    folder = tmp_path / "서명할 파일들"
    folder.mkdir()
    return folder


def test_sign_file_with_korean_paths(world, loaded, korean_folder, tmp_path):
    source = korean_folder / "계약서.txt"
    source.write_bytes(os.urandom(200_000) + b"\0 data with NUL")
    signature = loaded.sign_file(source)
    assert openssl_verifies(world, source.read_bytes(), signature, tmp_path)

    out = korean_folder / "계약서.sig"
    assert loaded.sign_file(source, out=out) == os.fspath(out)
    openssl("dgst", "-sha256", "-verify", world.public_key, "-signature", out,
            source)
    loaded.verify_file(source, out)

    other = korean_folder / "다른 파일.txt"
    other.write_bytes(b"other")
    with pytest.raises(wendrelpyx.InvalidSignature) as caught:
        loaded.verify_file(other, out)
    assert caught.value.code == 3202


def test_file_errors_are_not_refusals(loaded, korean_folder):
    # A missing file is a FileNotFoundError as well as an Error, never a
    # refused signature; a file that exists but cannot be read is an Error.
    missing = korean_folder / "없는 파일"
    with pytest.raises(FileNotFoundError) as caught:
        loaded.sign_file(missing)
    assert isinstance(caught.value, wendrelpyx.Error)
    assert caught.value.code == 3203
    assert caught.value.filename == str(missing)
    (korean_folder / "a").write_bytes(b"a")
    with pytest.raises(wendrelpyx.FileNotFound) as caught:
        loaded.verify_file(korean_folder / "a", missing)
    assert not isinstance(caught.value, wendrelpyx.InvalidSignature)
    assert caught.value.code == 3203
    assert caught.value.filename == str(missing)
    folder = korean_folder / "폴더"
    folder.mkdir()
    with pytest.raises(wendrelpyx.Error) as caught:
        loaded.sign_file(folder)
    assert type(caught.value) is wendrelpyx.Error
    assert caught.value.code == 3203


def test_a_path_cp949_cannot_hold_is_refused(loaded, tmp_path):
    source = tmp_path / "파일 😀.txt"
    source.write_bytes(b"x")
    with pytest.raises(wendrelpyx.Error, match="CP949") as caught:
        loaded.sign_file(source)
    assert caught.value.code is None
