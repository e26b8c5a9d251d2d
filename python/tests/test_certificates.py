"""The user's store, loading certificates and keys, their information."""

from __future__ import annotations

import base64
import subprocess
from datetime import datetime, timezone

import pytest

import wendrelpyx
from conftest import PASSWORD, keygen, openssl


def openssl_serial(path) -> str:
    out = openssl("x509", "-inform", "DER", "-in", path, "-noout", "-serial")
    return str(int(out.stdout.decode().strip().split("=", 1)[1], 16))


def signature_value(der: bytes) -> bytes:
    """The signature BIT STRING of a DER certificate, without its unused-bits
    byte."""
    from wendrelpyx.store import _der_item

    _, pos, _ = _der_item(der, 0)
    _, _, pos = _der_item(der, pos)  # tbsCertificate
    _, _, pos = _der_item(der, pos)  # signatureAlgorithm
    _, start, end = _der_item(der, pos)
    return der[start + 1:end]


def test_store_lists_the_users_certificate(world):
    entries = wendrelpyx.store.list()
    assert [e.cert_path for e in entries] == [world.cert]
    entry = entries[0]
    assert entry.subject.startswith("CN=홍길동()0001234567890123,")
    assert entry.name == "홍길동()0001234567890123"
    assert entry.issuer == "CN=Wendrel Test CA,O=WendrelTestCA,C=KR"
    assert entry.serial == openssl_serial(world.cert)
    assert entry.folder == world.cert_folder
    assert entry.key_path == world.key
    assert not entry.expired
    assert entry.valid_from < entry.valid_to


def test_store_adds_the_second_folder_and_marks_expired(world, tmp_path,
                                                        monkeypatch):
    second = tmp_path / "두번째 NPKI"
    keygen(second, tmp_path / "ca", world.password_file, "--expired",
           "--cn", "만료()001", "--no-km")
    monkeypatch.setenv("QOR_NPKI_DIR", str(second))
    entries = wendrelpyx.store.list()
    assert len(entries) == 2
    expired = [e for e in entries if e.expired]
    assert [e.name for e in expired] == ["만료()001"]
    # The folder named alone lists only its own certificates.
    assert [e.name for e in wendrelpyx.store.list(second)] == ["만료()001"]


def test_an_unreadable_store_folder_is_an_error(tmp_path):
    with pytest.raises(wendrelpyx.Error) as caught:
        wendrelpyx.store.list(tmp_path / "missing")
    assert caught.value.engine_code == 0x15FB0701
    assert caught.value.detail


@pytest.mark.parametrize("form", ["path", "str path", "der bytes", "pem text",
                                  "pem bytes"])
def test_load_takes_bytes_pem_text_and_paths(world, session, form):
    cert_pem = world.cert_pem.read_text()
    # The key stays encrypted; only its armour changes.
    key_der = world.key.read_bytes()
    key_armoured = ("-----BEGIN ENCRYPTED PRIVATE KEY-----\n"
                    + base64.encodebytes(key_der).decode()
                    + "-----END ENCRYPTED PRIVATE KEY-----\n")
    cert, key = {
        "path": (world.cert, world.key),
        "str path": (str(world.cert), str(world.key)),
        "der bytes": (world.cert.read_bytes(), key_der),
        "pem text": (cert_pem, key_armoured),
        "pem bytes": (cert_pem.encode(), key_armoured.encode()),
    }[form]
    identifier = session.load(cert, key, PASSWORD)
    assert len(identifier) == 32
    assert session.loaded_id == identifier
    assert session.is_loaded(identifier)
    assert session.serial == openssl_serial(world.cert)


def test_load_with_the_key_management_pair(world, session):
    session.load(world.cert, world.key, PASSWORD, km_cert=world.km_cert,
                 km_key=world.km_key)
    assert base64.b64decode(session.km_certificate) == world.km_cert.read_bytes()
    with pytest.raises(wendrelpyx.Error, match="go together"):
        session.load(world.cert, world.key, PASSWORD, km_cert=world.km_cert)


@pytest.mark.parametrize("password, encoding", [
    ("wrong", "utf-8"),
    # The key is encrypted under the UTF-8 bytes: the CP949 bytes of the
    # same text are another password.
    (PASSWORD, "euc-kr"),
    (PASSWORD.encode("cp949"), "utf-8"),
])
def test_a_wrong_password_says_why(world, session, password, encoding):
    with pytest.raises(wendrelpyx.Error) as caught:
        session.load(world.cert, world.key, password, encoding=encoding)
    error = caught.value
    assert error.code == 2006
    assert error.engine_code == 0x15FB0204
    assert "password" in error.detail
    assert "password" in str(error) and "2006" in str(error)
    assert session.loaded_id is None


def test_the_password_as_exact_bytes(world, session):
    session.load(world.cert, world.key, PASSWORD.encode("utf-8"))
    assert session.loaded_id


@pytest.mark.parametrize("select", [0, "serial", "hex serial", "1",
                                    "홍길동()0001234567890123", "홍길동",
                                    "testbank", "ou=TestBank,OU=PERSONAL",
                                    "subject", "entry"])
def test_load_from_store_by_index_serial_name_or_entry(world, session, select):
    # Texts follow pyx --select: a position from 1, a serial (decimal or
    # 0x hex), or a part of the subject in any letter case.
    entry = wendrelpyx.store.list()[0]
    select = {"serial": entry.serial, "subject": entry.subject,
              "hex serial": hex(int(entry.serial)),
              "entry": entry}.get(select, select)
    session.load_from_store(select, PASSWORD)
    assert session.subject == entry.subject


def test_load_from_store_refuses_unknown_and_ambiguous_names(world, session,
                                                             tmp_path,
                                                             monkeypatch):
    cases = [("김철수", "no certificate"), ("2", "no certificate"),
             # digits name a position or a serial, never a part of a name
             ("0001234567890123", "no certificate"),
             ("", "name a certificate")]
    for select, message in cases:
        with pytest.raises(wendrelpyx.Error, match=message):
            session.load_from_store(select, PASSWORD)
    with pytest.raises(wendrelpyx.Error, match="no 5"):
        session.load_from_store(5, PASSWORD)
    with pytest.raises(TypeError, match="select"):
        session.load_from_store(b"1", PASSWORD)
    second = tmp_path / "NPKI"
    keygen(second, tmp_path / "ca", world.password_file, "--no-km",
           "--ou", "other")
    monkeypatch.setenv("QOR_NPKI_DIR", str(second))
    with pytest.raises(wendrelpyx.Error, match="matches several") as caught:
        session.load_from_store("홍길동", PASSWORD)
    assert "OU=other" in str(caught.value) and "OU=TestBank" in str(caught.value)
    session.load_from_store("ou=Other", PASSWORD)
    assert "OU=other" in session.subject


def test_info_is_a_read_only_mapping_of_the_fields(world, loaded):
    info = loaded.info
    assert tuple(info) == wendrelpyx.INFO_FIELDS
    assert info["serial"] == openssl_serial(world.cert)
    assert info["username"] == "홍길동"
    assert info["userDN"] == loaded.subject
    assert info["issuerDN"] == "CN=Wendrel Test CA,O=WendrelTestCA,C=KR"
    assert info["keySize"] == "2048"
    assert base64.b64decode(info["certPEM"]) == world.cert.read_bytes()
    assert info["encryptCertPEM"] == ""
    assert info["signature"] == signature_value(world.cert.read_bytes()).hex()
    with pytest.raises(TypeError):
        info["serial"] = "1"  # type: ignore[index]
    assert loaded.info_field("KEYSIZE") == "2048"


def test_random_value_is_the_keys_identity_check_value(loaded):
    value = loaded.random_value
    assert isinstance(value, bytes) and len(value) == 20
    assert base64.b64encode(value).decode() == loaded.info["vidRandom"]


def test_validity_bounds_match_openssl(world, loaded):
    out = openssl("x509", "-in", world.cert_pem, "-noout", "-enddate",
                  "-dateopt", "iso_8601").stdout.decode()
    end = datetime.fromisoformat(out.strip().split("=", 1)[1].rstrip("Z"))
    assert loaded.valid_to == end.replace(tzinfo=timezone.utc)
    assert loaded.valid_from < loaded.valid_to
    # One type for validity times: the store's entry agrees.
    entry = wendrelpyx.store.list()[0]
    assert (loaded.valid_from, loaded.valid_to) == (entry.valid_from,
                                                    entry.valid_to)


def test_unload_releases_the_certificate(loaded):
    identifier = loaded.loaded_id
    loaded.unload()
    assert loaded.loaded_id is None
    assert not loaded.is_loaded(identifier)
    with pytest.raises(wendrelpyx.Error) as caught:
        loaded.info
    assert caught.value.code == 1070


def test_validate_against_the_trusted_ca_and_its_list(world, loaded,
                                                      monkeypatch, tmp_path):
    loaded.validate()
    empty = tmp_path / "no trust"
    empty.mkdir()
    monkeypatch.setenv("QOR_TRUST_DIR", str(empty))
    with pytest.raises(wendrelpyx.Error) as caught:
        loaded.validate()
    assert 1401 <= caught.value.code <= 1408
    assert caught.value.detail


def test_an_expired_certificate_needs_allow_expired(world, session, tmp_path):
    folder = keygen(tmp_path / "NPKI", tmp_path / "ca", world.password_file,
                    "--expired", "--no-km")
    with pytest.raises(wendrelpyx.Error) as caught:
        session.load(folder / "signCert.der", folder / "signPri.key", PASSWORD)
    assert caught.value.engine_code == 0x15FB0206
    session.allow_expired(True)
    try:
        session.load(folder / "signCert.der", folder / "signPri.key", PASSWORD)
    finally:
        session.allow_expired(False)
