"""Files the package reads itself, and arguments of the wrong type."""

from __future__ import annotations

import os
import threading
import warnings

import pytest

import wendrelpyx
from conftest import PASSWORD, keygen

CAP = 1 << 20


def sparse(path, size):
    with open(path, "wb") as file:
        file.truncate(size)
    return path


def refused_quickly(function):
    """Runs function in a thread; it must end (with an Error) within
    seconds, never block."""
    outcome = {}

    def run():
        try:
            function()
        except BaseException as exc:  # noqa: BLE001
            outcome["error"] = exc

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    thread.join(10)
    assert not thread.is_alive(), "the read blocked"
    return outcome.get("error")


def test_certificate_and_key_files_must_be_small_regular_files(world, session,
                                                               tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    large = sparse(tmp_path / "large.der", CAP + 1)
    at_cap = sparse(tmp_path / "at-cap.der", CAP)
    cases = [
        ("/dev/zero", "not a regular file"),
        (fifo, "not a regular file"),
        (tmp_path, "not a regular file"),
        (large, "over the limit of 1048576 bytes"),
    ]
    for where in ("cert", "key"):
        for path, message in cases:
            files = {"cert": world.cert, "key": world.key, where: path}
            error = refused_quickly(
                lambda: session.load(files["cert"], files["key"], PASSWORD))
            assert isinstance(error, wendrelpyx.Error), (where, path, error)
            assert error.code is None and message in str(error), str(error)
    # At the cap the file is read and handed on (the Engine says what it
    # thinks of a megabyte of zeros).
    with pytest.raises(wendrelpyx.Error) as caught:
        session.load(at_cap, world.key, PASSWORD)
    assert caught.value.code is not None
    with pytest.raises(FileNotFoundError) as caught:
        session.load(tmp_path / "none.der", world.key, PASSWORD)
    assert isinstance(caught.value, wendrelpyx.Error)
    assert caught.value.filename == str(tmp_path / "none.der")


def test_a_store_entry_over_the_cap_is_left_out_with_a_note(world, tmp_path,
                                                            monkeypatch):
    second = tmp_path / "NPKI"
    folder = keygen(second, tmp_path / "ca", world.password_file, "--no-km",
                    "--ou", "huge")
    sparse(folder / "signPri.key", 1 << 30)
    monkeypatch.setenv("QOR_NPKI_DIR", str(second))
    with pytest.warns(wendrelpyx.StoreWarning, match="signPri.key"):
        entries = wendrelpyx.store.list()
    assert [e.folder for e in entries] == [world.cert_folder]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with pytest.raises(wendrelpyx.Error, match="no certificate"):
            with wendrelpyx.Session() as s:
                s.load_from_store("OU=huge", PASSWORD)


@pytest.mark.parametrize("call, argument", [
    (lambda s, w: s.save_policy(5), "content"),
    (lambda s, w: s.save_policy({"CERTIFICATE": 5}), "CERTIFICATE"),
    (lambda s, w: s.save_tsa([1, 2]), "content"),
    (lambda s, w: s.save_tsa(wendrelpyx.TsaServer(url=5)), "url"),
    (lambda s, w: s.save_tsa(wendrelpyx.TsaServer(url="u", port="80")), "port"),
    (lambda s, w: s.policy_path(5), "folder"),
    (lambda s, w: s.policy_path(None, 5), "suffix"),
    (lambda s, w: s.tsa_path(default_index="0"), "default_index"),
    (lambda s, w: s.set_allowed(5), "policies"),
    (lambda s, w: s.set_allowed(["1.2", 3]), "policies"),
    (lambda s, w: s.allow_expired("N"), "allowed"),
    (lambda s, w: s.load(5, w.key, PASSWORD), "certificate"),
    (lambda s, w: s.load(w.cert, w.key, 1234), "password"),
    (lambda s, w: s.load_from_store(1.0, PASSWORD), "select"),
    (lambda s, w: s.is_loaded(5), "identifier"),
    (lambda s, w: s.info_field(None), "field name"),
    (lambda s, w: s.sign(5), "text"),
    (lambda s, w: s.sign("x", algorithm=256), "algorithm"),
    (lambda s, w: s.verify("x", 5), "signature"),
    (lambda s, w: s.verify_with(None, "x", "c2ln"), "certificate"),
    (lambda s, w: s.pkcs7_verify(None), "signed data"),
    (lambda s, w: s.pkcs7_verify("MAo=", ca=5), "ca"),
    (lambda s, w: s.sign_file(5), "file"),
    (lambda s, w: s.sign_file(w.cert, out=5), "output file"),
    (lambda s, w: s.verify_file(w.cert, None), "signature file"),
    (lambda s, w: s.encrypt(5, b"k" * 16, b"i" * 16, b"d"), "cipher"),
    (lambda s, w: s.encrypt("SEED-CBC", "key", b"i" * 16, b"d"), "key"),
    (lambda s, w: s.decrypt("SEED-CBC", b"k" * 16, 16, b"d"), "IV"),
    (lambda s, w: s.timestamp(b"x", server="http://tsa/"), "server"),
    (lambda s, w: s.timestamp(7), "text"),
    (lambda s, w: wendrelpyx.store.list(5), "folder"),
    (lambda s, w: wendrelpyx.Session(5), "library"),
    (lambda s, w: wendrelpyx.find_library(5), "library"),
])
def test_a_wrong_argument_type_names_the_argument(world, session, call,
                                                  argument):
    with pytest.raises(TypeError) as caught:
        call(session, world)
    assert argument in str(caught.value)
