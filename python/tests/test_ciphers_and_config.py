"""Symmetric ciphers against openssl enc; policies; the two configuration
files; time-stamps from the loopback TSA checked with openssl ts."""

from __future__ import annotations

import os
import subprocess

import pytest

import wendrelpyx
from conftest import TSA_PASSWORD, TSA_USER, openssl

KOREAN = "타임스탬프 받을 문서".encode("utf-8")


def openssl_has(cipher: str) -> bool:
    result = subprocess.run(
        ["openssl", "enc", f"-{cipher}", "-K", "00" * 16, "-iv", "00" * 16,
         "-provider", "legacy", "-provider", "default"],
        input=b"x", capture_output=True)
    return result.returncode == 0


@pytest.mark.parametrize("cipher, openssl_name, key_len, iv_len", [
    ("ARIA-128-CBC", "aria-128-cbc", 16, 16),
    ("AES-128-ECB", "aes-128-ecb", 16, 0),
    ("AES-128-CBC", "aes-128-cbc", 16, 16),
    ("DES-EDE3-CBC", "des-ede3-cbc", 24, 8),
    ("SEED-CBC", "seed-cbc", 16, 16),
])
def test_ciphers_agree_with_openssl(session, cipher, openssl_name, key_len,
                                    iv_len):
    if not openssl_has(openssl_name):
        pytest.skip(f"the local openssl offers no {openssl_name}")
    key, iv = os.urandom(key_len), os.urandom(iv_len)
    data = KOREAN + b"\0\xff binary"
    encrypted = session.encrypt(cipher, key, iv, data)
    args = ["enc", f"-{openssl_name}", "-K", key.hex(), "-provider", "legacy",
            "-provider", "default"]
    if iv_len:
        args += ["-iv", iv.hex()]
    assert openssl(*args, input=data).stdout == encrypted
    assert session.decrypt(cipher, key, iv, encrypted) == data


@pytest.mark.parametrize("cipher, key, iv, data, code, engine_code", [
    # The library checks the lengths itself; the Engine never sees them.
    ("AES-128-CBC", b"short", b"\0" * 16, b"data", 1051, None),
    ("AES-128-CBC", b"k" * 16, b"\0" * 3, b"data", 1051, None),
    ("AES-256-GCM", b"k" * 16, b"\0" * 16, b"data", 3301, 0x15FB0601),
])
def test_cipher_errors_say_why(session, cipher, key, iv, data, code,
                               engine_code):
    with pytest.raises(wendrelpyx.Error) as caught:
        session.encrypt(cipher, key, iv, data)
    assert (caught.value.code, caught.value.engine_code) == (code, engine_code)
    assert (caught.value.detail is not None) == (engine_code is not None)


def test_decrypting_with_the_wrong_key_is_an_error(session):
    encrypted = session.encrypt("ARIA-128-CBC", b"a" * 16, b"\0" * 16, b"x" * 40)
    with pytest.raises(wendrelpyx.Error) as caught:
        session.decrypt("ARIA-128-CBC", b"b" * 16, b"\0" * 16, encrypted)
    assert caught.value.code == 3302


def test_allowed_policies(world, loaded):
    loaded.set_allowed(["1.2.3.4", "1.2.410.200004.5.2.1.2"])
    assert loaded.is_allowed()
    loaded.set_allowed("1.2.3.4")
    assert not loaded.is_allowed()
    loaded.set_allowed("ANY")
    assert loaded.is_allowed()


def test_policy_file_in_a_korean_folder_filters_the_store(world, session,
                                                          tmp_path):
    folder = tmp_path / "설정 폴더"
    policy = wendrelpyx.PolicyFile(any_view=False, use_policy=["1.2.3.4"],
                                   allow_expired=True)
    path = session.save_policy(policy, folder, "업무")
    assert path == folder / "policy_업무.ini"
    text = path.read_text(encoding="utf-8")
    assert "[CERTIFICATE]" in text and "usePolicy=1.2.3.4" in text
    assert session.load_policy(folder, "업무") == path
    assert wendrelpyx.store.list() == []  # the Engine now shows 1.2.3.4 only
    session.save_policy({"CERTIFICATE": {"anyView": "Y", "usePolicy": "",
                                         "allowExpired": "N"}}, folder, "업무")
    session.load_policy(folder, "업무")
    assert len(wendrelpyx.store.list()) == 1


def test_policy_file_errors(session, tmp_path):
    with pytest.raises(wendrelpyx.Error) as caught:
        session.save_policy({"CERTIFICATE": {"anyView": "maybe",
                                             "allowExpired": "N"}}, tmp_path)
    assert caught.value.code == 1109
    with pytest.raises(wendrelpyx.Error) as caught:
        session.load_policy(tmp_path / "empty")
    assert caught.value.code == 1106


def test_policy_default_place_is_under_home(world, session):
    path = session.policy_path(suffix="t")
    assert str(path).startswith(str(world.home))
    assert path.name == "policy_t.ini"


def tsa_list(world, **changes):
    server = dict(url="http://127.0.0.1/", port=world.tsa_port,
                  name="시험 TSA", user=TSA_USER, password=TSA_PASSWORD)
    server.update(changes)
    return wendrelpyx.TsaList([wendrelpyx.TsaServer(url="http://127.0.0.1/",
                                                    port=1, name="unused"),
                               wendrelpyx.TsaServer(**server)], default=1)


def test_timestamp_from_the_default_server(world, session, tmp_path):
    folder = tmp_path / "타임스탬프"
    path = session.save_tsa(tsa_list(world), folder)
    assert "Name=시험 TSA" in path.read_text(encoding="utf-8")
    session.load_tsa(folder)
    response = session.timestamp(KOREAN)
    tsr = tmp_path / "response.tsr"
    tsr.write_bytes(response)
    data = tmp_path / "data"
    data.write_bytes(KOREAN)
    openssl("ts", "-verify", "-in", tsr, "-data", data, "-CAfile",
            world.tsa_state / "tsa-ca.pem", "-untrusted",
            world.tsa_state / "tsa-cert.pem")


def test_timestamp_failures_say_why(world, session, tmp_path):
    with pytest.raises(wendrelpyx.Error) as caught:
        session.load_tsa(tmp_path / "none")
    assert caught.value.code == 1504
    session.save_tsa(tsa_list(world, password="wrong"), tmp_path)
    session.load_tsa(tmp_path)
    with pytest.raises(wendrelpyx.Error) as caught:
        session.timestamp("text")
    assert 1501 <= caught.value.code <= 1510
    assert caught.value.detail
    with pytest.raises(wendrelpyx.Error, match="default server 3"):
        session.save_tsa(wendrelpyx.TsaList(tsa_list(world).servers, 3),
                         tmp_path)
