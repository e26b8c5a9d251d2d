"""What pyx can do, from Python: signed data read back and checked against
CAs, time-stamps from a server given as arguments, errors to branch on,
the library looked for where it is installed, and python -m wendrelpyx."""

from __future__ import annotations

import base64
import os
import subprocess
import sys
from datetime import datetime, timedelta, timezone
from pathlib import Path

import pytest

import wendrelpyx
from conftest import (PASSWORD, TSA_PASSWORD, TSA_USER, keygen, library_path,
                      openssl)
from wendrelpyx import _library

KOREAN = "홍길동의 계약서".encode("utf-8")


def test_pkcs7_verify_returns_content_and_signers(world, loaded, tmp_path):
    signed = loaded.pkcs7_sign(KOREAN)
    before = datetime.now(timezone.utc) - timedelta(minutes=1)
    for form in (signed, base64.b64decode(signed)):
        result = loaded.pkcs7_verify(form)
        assert result.content == KOREAN
        (signer,) = result.signers
        assert signer.subject == loaded.subject
        assert signer.serial == loaded.serial
        assert signer.certificate == world.cert.read_bytes()
        if signer.signing_time is not None:
            assert before <= signer.signing_time <= datetime.now(timezone.utc)
    # Signed data from openssl, with its signing time, read the same way.
    data = tmp_path / "data"
    data.write_bytes(b"from openssl")
    key_pem = tmp_path / "key.pem"
    openssl("genpkey", "-algorithm", "RSA", "-out", key_pem)
    cert_pem = tmp_path / "self.pem"
    openssl("req", "-new", "-x509", "-key", key_pem, "-subj",
            "/C=KR/O=Other/CN=김철수", "-utf8", "-out", cert_pem, "-days", "2")
    p7 = tmp_path / "data.p7"
    openssl("cms", "-sign", "-nodetach", "-binary", "-in", data, "-signer",
            cert_pem, "-inkey", key_pem, "-outform", "DER", "-out", p7)
    result = loaded.pkcs7_verify(p7.read_bytes())
    assert result.content == b"from openssl"
    assert result.signers[0].subject == "CN=김철수,O=Other,C=KR"
    assert before <= result.signers[0].signing_time


def test_pkcs7_verify_checks_the_chain_against_given_cas(world, loaded,
                                                         tmp_path):
    signed = loaded.pkcs7_sign(KOREAN)
    for ca in (world.ca_pem, world.ca_der, world.ca_der.read_bytes(),
               world.ca_pem.read_text(), [world.ca_der], world.ca_der.parent):
        assert loaded.pkcs7_verify(signed, ca=ca).content == KOREAN
    other = tmp_path / "other"
    keygen(tmp_path / "NPKI", other, world.password_file, "--no-km")
    with pytest.raises(wendrelpyx.Error, match="does not chain") as caught:
        loaded.pkcs7_verify(signed, ca=other / "ca.der")
    assert "unable to get local issuer" in str(caught.value)
    with pytest.raises(wendrelpyx.Error, match="none of the CA certificates can be read"):
        loaded.pkcs7_verify(signed, ca=b"not a certificate")
    with pytest.raises(FileNotFoundError):
        loaded.pkcs7_verify(signed, ca=tmp_path / "missing.pem")


def test_pkcs7_verify_refuses_an_expired_signer_on_the_chain_check(
        world, session, tmp_path):
    folder = keygen(tmp_path / "NPKI", tmp_path / "ca", world.password_file,
                    "--expired", "--no-km")
    session.allow_expired(True)
    try:
        session.load(folder / "signCert.der", folder / "signPri.key", PASSWORD)
        signed = session.pkcs7_sign(KOREAN)
    finally:
        session.allow_expired(False)
    assert session.pkcs7_verify(signed).content == KOREAN
    with pytest.raises(wendrelpyx.CertificateExpired, match="expired"):
        session.pkcs7_verify(signed, ca=tmp_path / "ca" / "ca.der")


def tsa_files(root: Path) -> list[Path]:
    return [p for p in root.rglob("*") if "tsa" in p.name.lower()]


def test_timestamp_from_a_server_given_as_arguments(world, session, tmp_path,
                                                    monkeypatch):
    monkeypatch.setattr("tempfile.tempdir", str(tmp_path / "scratch"))
    (tmp_path / "scratch").mkdir()
    url = f"http://127.0.0.1:{world.tsa_port}/"
    responses = [
        session.timestamp(KOREAN, url=url, user=TSA_USER,
                          password=TSA_PASSWORD),
        session.timestamp(KOREAN, server=wendrelpyx.TsaServer(
            url="http://127.0.0.1/", port=world.tsa_port, user=TSA_USER,
            password=TSA_PASSWORD, hash="SHA512")),
    ]
    data = tmp_path / "data"
    data.write_bytes(KOREAN)
    for response in responses:
        tsr = tmp_path / "response.tsr"
        tsr.write_bytes(response)
        openssl("ts", "-verify", "-in", tsr, "-data", data, "-CAfile",
                world.tsa_state / "tsa-ca.pem", "-untrusted",
                world.tsa_state / "tsa-cert.pem")
    # Nothing of the server's file is left behind: not in the user's
    # folders, not in the scratch folder, not in memory-backed storage.
    for root in (world.home, tmp_path / "scratch", Path("/dev/shm")):
        if root.is_dir():
            assert not [p for p in root.iterdir()
                        if p.name.startswith("wendrelpyx-tsa-")]
    assert not tsa_files(world.home)
    with pytest.raises(wendrelpyx.Error) as caught:
        session.timestamp(KOREAN, url=url, user=TSA_USER, password="wrong")
    assert caught.value.code == 1507 and TSA_PASSWORD not in str(caught.value)
    assert "wrong" not in (caught.value.detail or "")


def test_a_loaded_tsa_list_stays_after_a_one_off_server(world, session,
                                                        tmp_path):
    session.save_tsa(wendrelpyx.TsaServer(
        url=f"http://127.0.0.1:{world.tsa_port}/", user=TSA_USER,
        password=TSA_PASSWORD), tmp_path)
    session.load_tsa(tmp_path)
    with pytest.raises(wendrelpyx.Error):
        session.timestamp(KOREAN, url="http://127.0.0.1:1/")
    assert session.timestamp(KOREAN)  # the loaded list's server again


def test_errors_users_branch_on(world, session, tmp_path):
    with pytest.raises(wendrelpyx.WrongPassword) as caught:
        session.load(world.cert, world.key, "wrong")
    assert caught.value.code == wendrelpyx.Code.LOAD_FAILED
    assert caught.value.engine_code == wendrelpyx.EngineCode.WRONG_PASSWORD
    other = keygen(tmp_path / "NPKI", tmp_path / "ca", world.password_file,
                   "--no-km")
    with pytest.raises(wendrelpyx.KeyMismatch):
        session.load(world.cert, other / "signPri.key", PASSWORD)
    expired = keygen(tmp_path / "NPKI2", tmp_path / "ca", world.password_file,
                     "--expired", "--no-km")
    with pytest.raises(wendrelpyx.CertificateExpired):
        session.load(expired / "signCert.der", expired / "signPri.key",
                     PASSWORD)
    session.load(world.cert, world.key, PASSWORD)
    with pytest.raises(wendrelpyx.InvalidSignature):
        session.verify("a", session.sign("b"))


@pytest.mark.parametrize("code, engine_code, kind", [
    (1406, 0x14B13200, wendrelpyx.CertificateRevoked),
    (1408, 0x14B10600, wendrelpyx.CertificateExpired),
    (2001, 0x154B0000, wendrelpyx.Cancelled),
    (2001, None, wendrelpyx.Error),
    (1407, 0x14B10400, wendrelpyx.Error),
])
def test_the_error_for_validation_and_dialog_codes(code, engine_code, kind):
    from wendrelpyx.errors import kind_of

    assert kind_of(code, engine_code) is kind


class TestLookup:
    """Where the library is looked for; Windows with the platform faked."""

    def test_the_prefix_the_package_is_installed_in(self, tmp_path):
        cases = {
            "P/lib/python3/dist-packages/wendrelpyx": "P",
            "P/lib/python3.11/site-packages/wendrelpyx": "P",
            "P/Lib/site-packages/wendrelpyx": "P",
            "src/python/wendrelpyx": None,
        }
        for where, prefix in cases.items():
            found = _library.package_prefix(tmp_path / where)
            assert found == (tmp_path / prefix if prefix else None), where

    def test_windows_looks_for_the_dll_in_bin(self, monkeypatch, tmp_path):
        monkeypatch.delenv("WENDRELPYX_LIBRARY", raising=False)
        monkeypatch.setattr(_library, "on_windows", lambda: True)
        monkeypatch.setattr(sys, "prefix", str(tmp_path / "venv"))
        paths = _library.candidate_paths()
        assert all(p.name == "wendrelPyx.dll" for p in paths)
        assert tmp_path / "venv" / "bin" / "wendrelPyx.dll" in paths
        assert not any(str(p).startswith("/usr") for p in paths)
        (tmp_path / "build").mkdir()
        assert _library.candidate_paths(tmp_path / "build") == [
            tmp_path / "build" / "wendrelPyx.dll"]
        with pytest.raises(wendrelpyx.Error, match="wendrelPyx.dll"):
            _library.find_library(tmp_path / "build")

    def test_cmake_install_puts_package_and_library_together(self, tmp_path,
                                                             world):
        build = library_path().parent.parent
        prefix = tmp_path / "prefix"
        subprocess.run(["cmake", "--install", str(build), "--prefix",
                        str(prefix)], check=True, capture_output=True)
        env = {k: v for k, v in os.environ.items()
               if k not in ("WENDRELPYX_LIBRARY", "PYTHONPATH")}
        env["PYTHONPATH"] = str(prefix / "lib" / "python3" / "dist-packages")
        result = subprocess.run(
            [sys.executable, "-c",
             "import wendrelpyx\nwith wendrelpyx.Session() as s:\n"
             "    print(wendrelpyx.__file__)\n    print(s.library_path)"],
            capture_output=True, text=True, cwd=tmp_path, env=env)
        assert result.returncode == 0, result.stderr
        module, used = result.stdout.splitlines()
        assert module.startswith(str(prefix))
        assert Path(used).parent == prefix / "lib"


def cli(*args, input=None):
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(Path(__file__).resolve().parents[1])
    return subprocess.run([sys.executable, "-m", "wendrelpyx", *args],
                          capture_output=True, text=True, input=input,
                          env=env, timeout=120)


def test_python_m_wendrelpyx_lists_signs_and_verifies(world, tmp_path):
    listing = cli("list")
    assert listing.returncode == 0, listing.stderr
    assert listing.stdout.startswith("1. CN=홍길동")
    signed = cli("sign", "--select", "testbank", "--password-file",
                 world.password_file, "--text", "계약서")
    assert signed.returncode == 0, signed.stderr
    signature = signed.stdout.strip()
    assert cli("verify", "--select", "1", "--signature", signature,
               "--text", "계약서").stdout == "valid\n"
    assert cli("verify", "--cert", world.cert, "--signature", signature,
               "--in", "-", input="계약서").returncode == 0
    bad = cli("verify", "--cert", world.cert, "--signature", signature,
              "--text", "other")
    assert bad.returncode == 1 and "not valid" in bad.stderr
    wrong = tmp_path / "wrong"
    wrong.write_text("wrong\n")
    refused = cli("sign", "--select", "1", "--password-file", wrong,
                  "--text", "x")
    assert refused.returncode == 1 and "password" in refused.stderr
    for args in (["sign", "--text", "x"], ["bogus"],
                 ["verify", "--select", "1", "--text", "x"]):
        usage = cli(*args)
        assert usage.returncode == 2 and usage.stdout == "", args
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    blocked = cli("sign", "--select", "1", "--password-file", fifo,
                  "--text", "x")
    assert blocked.returncode == 1 and "regular file" in blocked.stderr


def test_a_dialog_without_a_terminal_is_cancelled(world):
    # A new session has no controlling terminal: the Dialog gives nothing
    # back, as when the user cancels.
    code = ("import wendrelpyx, sys\n"
            "with wendrelpyx.Session(sys.argv[1]) as s:\n"
            "    try:\n"
            "        s.load_dialog()\n"
            "    except wendrelpyx.Cancelled as exc:\n"
            "        print(type(exc).__name__, exc.code, exc.engine_code)\n")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(Path(__file__).resolve().parents[1])
    result = subprocess.run([sys.executable, "-c", code, str(library_path())],
                            capture_output=True, text=True, env=env,
                            start_new_session=True, stdin=subprocess.DEVNULL,
                            timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"Cancelled 2001 {0x154B0000}\n"
