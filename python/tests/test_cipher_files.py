"""encrypt_file and decrypt_file: inputs larger than the pieces the package
cuts them into (4 MiB) come out as openssl enc's bytes, from paths, FIFOs
and file objects, and a failure leaves no destination behind."""

from __future__ import annotations

import io
import os
import stat
import subprocess
import threading
from pathlib import Path

import pytest

import wendrelpyx
from conftest import openssl

KEY16 = bytes.fromhex("00112233445566778899aabbccddeeff")
KEY24 = bytes.fromhex("00112233445566778899aabbccddeeff0011223344556677")
IV16 = bytes.fromhex("0f0e0d0c0b0a09080706050403020100")
IV8 = bytes.fromhex("0102030405060708")
MIB = 1 << 20


@pytest.fixture(scope="module")
def big(tmp_path_factory: pytest.TempPathFactory) -> Path:
    path = tmp_path_factory.mktemp("cipher-files") / "big.bin"
    path.write_bytes(os.urandom(9 * MIB + 5))
    return path


def openssl_enc(name: str, key: bytes, iv: bytes, source: Path) -> bytes:
    args = ["enc", f"-{name}", "-provider", "legacy", "-provider", "default",
            "-K", key.hex(), "-in", source]
    if iv:
        args += ["-iv", iv.hex()]
    return openssl(*args).stdout


@pytest.mark.parametrize("cipher, name, key, iv", [
    ("SEED-CBC", "seed-cbc", KEY16, IV16),
    ("ARIA-128-CBC", "aria-128-cbc", KEY16, IV16),
    ("SEED/CBC/PKCS5Padding", "seed-cbc", KEY16, IV16),
    ("AES-128-ECB", "aes-128-ecb", KEY16, b""),
    ("AES-128-OFB", "aes-128-ofb", KEY16, IV16),
    ("DES-EDE3-CFB", "des-ede3-cfb", KEY24, IV8),
])
def test_large_files_give_openssls_bytes(session, big, tmp_path, cipher, name,
                                         key, iv):
    reference = openssl_enc(name, key, iv, big)
    out = tmp_path / "big.enc"
    assert session.encrypt_file(cipher, key, iv, big, out) == len(reference)
    assert out.read_bytes() == reference
    back = tmp_path / "big.back"
    assert session.decrypt_file(cipher, key, iv, str(out), back) == \
        big.stat().st_size
    assert back.read_bytes() == big.read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["big.back",
                                                          "big.enc"]


@pytest.mark.parametrize("cipher, name, key, iv, size", [
    # One short piece, exactly one and two whole pieces (the ciphertext's
    # padding block then stands alone after them; the Engine gives no empty
    # plaintext back) and a last piece of one block.
    ("AES-128-CBC", "aes-128-cbc", KEY16, IV16, 1),
    ("AES-128-CBC", "aes-128-cbc", KEY16, IV16, 4 * MIB),
    ("AES-128-ECB", "aes-128-ecb", KEY16, b"", 4 * MIB),
    ("DES-EDE3-CBC", "des-ede3-cbc", KEY24, IV8, 4 * MIB),
    ("AES-128-CBC", "aes-128-cbc", KEY16, IV16, 8 * MIB),
    ("AES-128-CBC", "aes-128-cbc", KEY16, IV16, 8 * MIB + 16),
    ("AES-128-OFB", "aes-128-ofb", KEY16, IV16, 4 * MIB + 16),
])
def test_piece_boundaries(session, tmp_path, cipher, name, key, iv, size):
    source = tmp_path / "in.bin"
    source.write_bytes(os.urandom(size))
    out = tmp_path / "out.enc"
    session.encrypt_file(cipher, key, iv, source, out)
    assert out.read_bytes() == openssl_enc(name, key, iv, source)
    back = io.BytesIO()
    assert session.decrypt_file(cipher, key, iv, out, back) == size
    assert back.getvalue() == source.read_bytes()


def feed(write_end, data: bytes) -> threading.Thread:
    """Writes data into a pipe from another thread, in the small pieces a
    pipe hands on."""
    def run() -> None:
        with write_end:
            write_end.write(data)
    thread = threading.Thread(target=run)
    thread.start()
    return thread


def test_fifo_and_pipe_sources(session, big, tmp_path):
    data = big.read_bytes()
    reference = openssl_enc("seed-cbc", KEY16, IV16, big)

    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    writer = threading.Thread(target=lambda: fifo.write_bytes(data))
    writer.start()
    out = tmp_path / "from-fifo.enc"
    session.encrypt_file("SEED-CBC", KEY16, IV16, fifo, out)
    writer.join()
    assert out.read_bytes() == reference

    # A raw pipe (short reads) into a caller's file object, left open.
    read_fd, write_fd = os.pipe()
    thread = feed(open(write_fd, "wb", buffering=0), data)
    sink = io.BytesIO()
    with open(read_fd, "rb", buffering=0) as source:
        assert session.encrypt_file("SEED-CBC", KEY16, IV16, source, sink) \
            == len(reference)
    thread.join()
    assert not sink.closed and sink.getvalue() == reference


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="no FIFOs here")
@pytest.mark.parametrize("writer, copies", [
    # A producer that writes a little and ends at once: it must not find the
    # FIFO without a reader, nor end before the reader is ready for it.
    ('printf %s "$1" > "$0"', 1),
    # One that comes late, and one that pauses between its writes.
    ('sleep 0.3; printf %s "$1" > "$0"', 1),
    ('{ printf %s "$1"; sleep 0.3; printf %s "$1"; } > "$0"', 2),
], ids=["at-once", "late", "pausing"])
def test_fifo_fed_by_another_process(session, tmp_path, writer, copies):
    text = "0123456789abcdef" * 40 + "xyz"
    data = text.encode() * copies
    plain = tmp_path / "plain.bin"
    plain.write_bytes(data)
    reference = openssl_enc("seed-cbc", KEY16, IV16, plain)
    for round in range(10):
        fifo = tmp_path / f"fifo{round}"
        os.mkfifo(fifo)
        producer = subprocess.Popen(["sh", "-c", writer, str(fifo), text])
        out = tmp_path / f"out{round}.enc"
        done: list = []
        call = threading.Thread(daemon=True, target=lambda: done.append(
            session.encrypt_file("SEED-CBC", KEY16, IV16, fifo, out)))
        call.start()
        call.join(60)
        assert not call.is_alive(), f"round {round}: the read never ended"
        assert producer.wait(60) == 0, f"round {round}: the writer failed"
        assert out.read_bytes() == reference, f"round {round}"


class ReadOnly:
    """A source with read() only, handing out at most 1000 bytes a call."""

    def __init__(self, data: bytes) -> None:
        self.data = memoryview(data)

    def read(self, n: int) -> bytes:
        piece, self.data = self.data[:min(n, 1000)], self.data[min(n, 1000):]
        return bytes(piece)


def test_objects_with_read_only(session, tmp_path):
    data = os.urandom(4 * MIB + 100)
    source = tmp_path / "in.bin"
    source.write_bytes(data)
    sink = io.BytesIO()
    session.encrypt_file("ARIA-128-CBC", KEY16, IV16, ReadOnly(data), sink)
    assert sink.getvalue() == openssl_enc("aria-128-cbc", KEY16, IV16, source)


def test_wrong_key_leaves_the_destination_as_it_was(session, big, tmp_path):
    encrypted = tmp_path / "big.enc"
    session.encrypt_file("SEED-CBC", KEY16, IV16, big, encrypted)
    wrong = bytes(reversed(KEY16))
    new = tmp_path / "new.out"
    with pytest.raises(wendrelpyx.Error) as caught:
        session.decrypt_file("SEED-CBC", wrong, IV16, encrypted, new)
    assert caught.value.code == wendrelpyx.Code.DECRYPT_FAILED
    old = tmp_path / "old.out"
    old.write_bytes(b"kept")
    old.chmod(0o600)
    with pytest.raises(wendrelpyx.Error):
        session.decrypt_file("SEED-CBC", wrong, IV16, encrypted, old)
    assert old.read_bytes() == b"kept"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["big.enc",
                                                          "old.out"]
    # A good run replaces it, and the replacement is as private as it was.
    session.decrypt_file("SEED-CBC", KEY16, IV16, encrypted, old)
    assert old.read_bytes() == big.read_bytes()
    assert stat.S_IMODE(old.stat().st_mode) == 0o600


def test_in_place(session, tmp_path):
    path = tmp_path / "file"
    data = os.urandom(5 * MIB)
    path.write_bytes(data)
    session.encrypt_file("AES-128-CBC", KEY16, IV16, path, path)
    session.decrypt_file("AES-128-CBC", KEY16, IV16, path, path)
    assert path.read_bytes() == data


@pytest.mark.parametrize("source, cipher, error, match", [
    ("missing", "AES-128-CBC", wendrelpyx.FileNotFound, "does not exist"),
    ("folder", "AES-128-CBC", wendrelpyx.Error, "is a folder"),
    ("/dev/zero", "AES-128-CBC", wendrelpyx.Error,
     "not a regular file or a pipe"),
    # A mode the package cannot cut into pieces, with more than one piece.
    ("large", "AES-128-GCM", wendrelpyx.Error, "cannot be cut"),
    # One piece: the Engine itself refuses the mode.
    ("small", "AES-128-GCM", wendrelpyx.Error, "SymmetricEncrypt"),
    # The Engine encrypts no empty data, in one call or streamed.
    ("empty", "AES-128-CBC", wendrelpyx.Error, "3301"),
])
def test_refused_sources_make_no_destination(session, tmp_path, source,
                                             cipher, error, match):
    (tmp_path / "folder").mkdir()
    (tmp_path / "large").write_bytes(bytes(4 * MIB))
    (tmp_path / "small").write_bytes(b"small")
    (tmp_path / "empty").write_bytes(b"")
    path = source if source.startswith("/") else tmp_path / source
    out = tmp_path / "out"
    with pytest.raises(error, match=match):
        session.encrypt_file(cipher, KEY16, IV16, path, out)
    assert not out.exists()
    assert not [p for p in tmp_path.iterdir() if p.name.startswith("out")]


def test_wrong_arguments(session, tmp_path):
    source = tmp_path / "in"
    source.write_bytes(b"data")
    with pytest.raises(TypeError, match="binary file"):
        session.encrypt_file("AES-128-CBC", KEY16, IV16,
                             io.StringIO("text"), tmp_path / "out")
    with pytest.raises(TypeError, match="binary file"):
        session.encrypt_file("AES-128-CBC", KEY16, IV16, source,
                             io.StringIO())
    with pytest.raises(TypeError, match="path or a binary file"):
        session.encrypt_file("AES-128-CBC", KEY16, IV16, 5, tmp_path / "out")
    with pytest.raises(wendrelpyx.Error, match="is a folder"):
        session.encrypt_file("AES-128-CBC", KEY16, IV16, source, tmp_path)
    with pytest.raises(wendrelpyx.Error) as caught:
        session.encrypt_file("AES-128-CBC", b"short", IV16, source,
                             tmp_path / "out")
    assert caught.value.code == wendrelpyx.Code.INVALID_ARGUMENT
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in"]


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no /dev/full")
def test_a_failed_write_is_an_error_and_the_session_goes_on(session, big,
                                                            tmp_path):
    # A device is written through, piece by piece, while the next piece is
    # enciphered: its failure surfaces in the call, every result is freed.
    with pytest.raises(wendrelpyx.Error, match="/dev/full"):
        session.encrypt_file("SEED-CBC", KEY16, IV16, big, "/dev/full")

    class Refusing(io.RawIOBase):
        def writable(self) -> bool:
            return True

        def write(self, data) -> int:
            raise OSError(28, "No space left on device")

    with pytest.raises(wendrelpyx.Error, match="No space left"):
        session.encrypt_file("SEED-CBC", KEY16, IV16, big, Refusing())
    out = tmp_path / "out"
    session.encrypt_file("SEED-CBC", KEY16, IV16, big, out)
    assert out.read_bytes() == openssl_enc("seed-cbc", KEY16, IV16, big)
