"""A world for the package's tests: the built library, a user store made by
npki-keygen under a temporary HOME, a revocation list published by
tsa-server over loopback, and a TSA server with an account.

The library comes from $WENDRELPYX_LIBRARY (the build tree's lib folder, as
scripts/test.sh sets it); npki-keygen and tsa-server from the bin folder
beside it, or $WENDREL_TOOLS_DIR.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Iterator

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import wendrelpyx  # noqa: E402

# A Korean password: npki-keygen encrypts the key under its UTF-8 bytes.
PASSWORD = "비밀번호 test 1234"
TSA_USER = "stamper"
TSA_PASSWORD = "tsa secret 5678"


_LIBRARY_SETTING = os.environ.get("WENDRELPYX_LIBRARY")
# The tests describe the package's default; those about a host's own
# diagnostics setting set it themselves.
os.environ.pop("WENDRELPYX_DIAGNOSTICS", None)


def library_path() -> Path:
    """The library under test, as named when the tests started."""
    if not _LIBRARY_SETTING:
        pytest.exit("set WENDRELPYX_LIBRARY to the built libwendrelPyx.so "
                    "(or its folder)", returncode=2)
    return wendrelpyx.find_library(_LIBRARY_SETTING)


def tools_dir() -> Path:
    env = os.environ.get("WENDREL_TOOLS_DIR")
    return Path(env) if env else library_path().parent.parent / "bin"


def run(args: list, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run([str(a) for a in args], check=True,
                          capture_output=True, **kwargs)


def openssl(*args, **kwargs) -> subprocess.CompletedProcess:
    return run(["openssl", *args], **kwargs)


class Server:
    """A tsa-server on loopback, stopped at the end of the session."""

    def __init__(self, args: list) -> None:
        self.process = subprocess.Popen(
            [str(tools_dir() / "tsa-server"), "--listen", "127.0.0.1:0",
             *map(str, args)],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline().strip()
        if not line.startswith("listening "):
            self.stop()
            raise RuntimeError(f"tsa-server said {line!r}")
        self.port = int(line.rsplit(":", 1)[1])

    def stop(self) -> None:
        self.process.terminate()
        self.process.wait(timeout=10)


@dataclass
class World:
    root: Path
    home: Path
    npki: Path
    cert_folder: Path
    cert: Path
    key: Path
    km_cert: Path
    km_key: Path
    ca_der: Path
    ca_pem: Path
    cert_pem: Path
    public_key: Path
    tsa_port: int
    tsa_state: Path
    password_file: Path


def keygen(npki: Path, ca_dir: Path, password_file: Path, *args) -> Path:
    out = run([tools_dir() / "npki-keygen", "--npki", npki, "--ca-dir", ca_dir,
               "--password-file", password_file, *args])
    return Path(out.stdout.decode("utf-8").strip())


@pytest.fixture(scope="session")
def world(tmp_path_factory: pytest.TempPathFactory) -> Iterator[World]:
    root = tmp_path_factory.mktemp("world")
    home = root / "home 홈"
    npki = home / "NPKI"
    npki.mkdir(parents=True)
    secret = root / "password"
    secret.write_text(PASSWORD + "\n", encoding="utf-8")
    tsa_secret = root / "tsa-password"
    tsa_secret.write_text(TSA_PASSWORD + "\n", encoding="utf-8")

    www = root / "www"
    www.mkdir()
    files = Server(["--serve-dir", www])
    tsa = Server(["--state-dir", root / "tsa", "--user", TSA_USER,
                  "--password-file", tsa_secret])
    crl_url = f"http://127.0.0.1:{files.port}/test-ca.crl"
    ca_dir = root / "ca"
    folder = keygen(npki, ca_dir, secret, "--crl-url", crl_url)

    ca_pem = root / "ca.pem"
    openssl("x509", "-inform", "DER", "-in", ca_dir / "ca.der", "-out", ca_pem)
    db = root / "ca-db"
    db.mkdir()
    (db / "index.txt").write_text("")
    (db / "crlnumber").write_text("01\n")
    (db / "ca.cnf").write_text(
        f"[ ca ]\ndefault_ca = t\n[ t ]\ndatabase = {db}/index.txt\n"
        f"crlnumber = {db}/crlnumber\ndefault_md = sha256\n"
        "default_crl_days = 7\n")
    openssl("ca", "-batch", "-config", db / "ca.cnf", "-gencrl", "-keyfile",
            ca_dir / "ca-key.pem", "-cert", ca_pem, "-out", db / "crl.pem")
    openssl("crl", "-in", db / "crl.pem", "-outform", "DER", "-out",
            www / "test-ca.crl")
    trust = root / "trust"
    trust.mkdir()
    shutil.copy(ca_dir / "ca.der", trust / "test-ca.der")

    cert_pem = root / "cert.pem"
    openssl("x509", "-inform", "DER", "-in", folder / "signCert.der", "-out",
            cert_pem)
    public_key = root / "public.pem"
    openssl("x509", "-in", cert_pem, "-pubkey", "-noout", "-out", public_key)

    saved = {k: os.environ.get(k) for k in
             ("HOME", "QOR_NPKI_DIR", "QOR_TRUST_DIR", "QOR_CRL_CACHE_DIR")}
    os.environ["HOME"] = str(home)
    os.environ.pop("QOR_NPKI_DIR", None)
    os.environ["QOR_TRUST_DIR"] = str(trust)
    os.environ["QOR_CRL_CACHE_DIR"] = str(root / "crl-cache")
    try:
        yield World(root=root, home=home, npki=npki, cert_folder=folder,
                    cert=folder / "signCert.der", key=folder / "signPri.key",
                    km_cert=folder / "kmCert.der", km_key=folder / "kmPri.key",
                    ca_der=ca_dir / "ca.der", ca_pem=ca_pem, cert_pem=cert_pem,
                    public_key=public_key, tsa_port=tsa.port,
                    tsa_state=root / "tsa", password_file=secret)
    finally:
        for key, value in saved.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value
        files.stop()
        tsa.stop()


@pytest.fixture
def session(world: World) -> Iterator[wendrelpyx.Session]:
    with wendrelpyx.Session(library_path()) as s:
        yield s


@pytest.fixture
def loaded(session: wendrelpyx.Session, world: World) -> wendrelpyx.Session:
    session.load(world.cert, world.key, PASSWORD)
    return session


def openssl_verifies(world: World, data: bytes, signature_b64: str,
                     tmp_path: Path, digest: str = "sha256") -> bool:
    import base64

    data_file = tmp_path / "data.bin"
    sig_file = tmp_path / "sig.bin"
    data_file.write_bytes(data)
    sig_file.write_bytes(base64.b64decode(signature_b64))
    result = subprocess.run(
        ["openssl", "dgst", f"-{digest}", "-verify", str(world.public_key),
         "-signature", str(sig_file), str(data_file)],
        capture_output=True)
    return result.returncode == 0
