"""The package inside a busy host: its descriptors, threads, children,
forks and streams are the host's own, and every call's reason is its own."""

from __future__ import annotations

import json
import mmap
import os
import subprocess
import sys
from pathlib import Path

import pytest

import wendrelpyx
from conftest import PASSWORD, library_path

DRIVERS = Path(__file__).resolve().parent / "drivers"


def driver(world, name, *args, timeout=300):
    env = {k: v for k, v in os.environ.items()
           if k != "WENDRELPYX_DIAGNOSTICS"}
    return subprocess.run(
        [sys.executable, str(DRIVERS / name), str(library_path()),
         str(world.cert), str(world.key), PASSWORD, *map(str, args)],
        capture_output=True, text=True, timeout=timeout, env=env)


def test_other_threads_and_children_keep_every_line_in_order(world):
    calls, lines, children = 300, 2000, 20
    result = driver(world, "busy_host.py", calls, lines, children)
    assert result.returncode == 0, result.stderr
    summary = json.loads(result.stderr.strip().splitlines()[-1])
    # Every failure carries its own reason, never a printed line's.
    assert summary["wrong_reasons"] == []
    out = result.stdout.splitlines()
    strays = [line for line in out if not line.startswith(("printer", "child"))]
    assert strays == []
    printed = [line for line in out if line.startswith("printer")]
    assert printed == [
        f"printer{n} : " + json.dumps({"ERROR_CODE": str(n),
                                       "ERROR_MESSAGE": "printer"})
        for n in range(lines)]
    for n in range(children):
        assert [line for line in out if line.startswith(f"child{n} ")] == [
            f"child{n} line {i}" for i in range(5)]
    # Nothing else: the library's own lines never reach standard output.
    assert len(out) == lines + 5 * children


def test_a_fork_during_a_call_leaves_the_child_free(world):
    result = driver(world, "fork_host.py", 20)
    assert result.returncode == 0, result.stderr
    summary = json.loads(result.stdout)
    assert summary["children"] == [0] * 20
    assert "password" in summary["parent"]


class NoFlush:
    """A host's stream without flush() whose write fails."""

    def write(self, text):
        raise OSError("this stream cannot be written")


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


def test_host_streams_that_fail_do_not_break_calls(world, session,
                                                   monkeypatch):
    monkeypatch.setattr(sys, "stdout", NoFlush())
    monkeypatch.setattr(sys, "stderr", NoFlush())
    before = open_descriptors()
    for _ in range(30):
        with pytest.raises(wendrelpyx.WrongPassword) as caught:
            session.load(world.cert, world.key, "wrong")
        assert "password" in caught.value.detail
    session.load(world.cert, world.key, PASSWORD)
    assert session.sign("x")
    assert open_descriptors() == before


def test_standard_output_is_never_redirected(world, monkeypatch, capfd):
    monkeypatch.delenv("WENDRELPYX_DIAGNOSTICS", raising=False)
    with wendrelpyx.Session(library_path()) as session:
        standard_output_untouched(world, session, capfd)


def standard_output_untouched(world, session, capfd):
    os.write(1, b"before\n")
    with pytest.raises(wendrelpyx.WrongPassword):
        session.load(world.cert, world.key, "wrong")
    os.write(1, b"after\n")
    out, err = capfd.readouterr()
    assert out == "before\nafter\n"
    assert err == ""


@pytest.mark.parametrize("setting, where", [
    ("stderr", "err"), ("stdout", "out"), ("none", None), ("", None),
    ("bogus", None)])
def test_a_hosts_own_diagnostics_setting_is_honoured(world, monkeypatch,
                                                     capfd, setting, where):
    monkeypatch.setenv("WENDRELPYX_DIAGNOSTICS", setting)
    with wendrelpyx.Session(library_path()) as s:
        assert os.environ["WENDRELPYX_DIAGNOSTICS"] == setting
        with pytest.raises(wendrelpyx.WrongPassword) as caught:
            s.load(world.cert, world.key, "wrong")
        assert "password" in caught.value.detail
    out, err = capfd.readouterr()
    lines = {"out": out, "err": err}
    for name, text in lines.items():
        if name == where:
            assert text.startswith("LoadUserKeyCertDlg : {") and \
                "password" in text
        else:
            assert text == ""


GIB = 1 << 30


@pytest.mark.parametrize("argument", ["data", "key", "iv"])
def test_lengths_beyond_the_c_interface_are_refused(session, argument):
    # An anonymous mapping larger than the int32_t lengths costs no memory
    # until touched: the package must refuse it before copying anything.
    huge = mmap.mmap(-1, 4 * GIB + 16)
    try:
        values = {"key": b"k" * 16, "iv": b"i" * 16, "data": b"d" * 16,
                  argument: huge}
        with pytest.raises(wendrelpyx.Error, match="at most 2147483647") as caught:
            session.encrypt("AES-128-CBC", values["key"], values["iv"],
                            values["data"])
        assert argument in str(caught.value).lower()
        assert caught.value.code is None
    finally:
        huge.close()
    with pytest.raises(wendrelpyx.Error, match="at most"):
        huge = mmap.mmap(-1, (1 << 31))
        try:
            session.decrypt("AES-128-CBC", b"k" * 16, b"i" * 16, huge)
        finally:
            huge.close()


def test_buffers_of_every_kind_are_data(session):
    key, iv = b"k" * 16, b"i" * 16
    plain = b"plain text " * 100
    ciphertext = session.encrypt("AES-128-CBC", key, iv, plain)
    mapped = mmap.mmap(-1, len(ciphertext))
    mapped.write(ciphertext)
    try:
        for value in (bytearray(ciphertext), memoryview(ciphertext), mapped):
            assert session.decrypt("AES-128-CBC", key, iv, value) == plain
    finally:
        mapped.close()
    with pytest.raises(TypeError, match="data"):
        session.encrypt("AES-128-CBC", key, iv, "text")
