"""The session's lifecycle, the library's discovery, the process's end."""

from __future__ import annotations

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import wendrelpyx
from conftest import PASSWORD, library_path

PACKAGE_ROOT = Path(__file__).resolve().parents[1]


def test_second_session_is_refused_and_the_first_keeps_working(world,
                                                              session):
    with pytest.raises(wendrelpyx.Error, match="already open") as caught:
        wendrelpyx.Session(library_path())
    assert caught.value.code is None
    # The refused second session must not have torn down the first one.
    session.load(world.cert, world.key, PASSWORD)
    session.verify("after", session.sign("after"))


def test_a_closed_session_refuses_calls_and_a_new_one_opens(world):
    s = wendrelpyx.Session(library_path())
    s.close()
    s.close()
    assert s.closed
    with pytest.raises(wendrelpyx.Error, match="closed"):
        s.sign("text")
    with wendrelpyx.Session(library_path()) as again:
        again.load(world.cert, world.key, PASSWORD)
        assert again.loaded_id


def test_unloaded_certificate_is_error_1070(session):
    with pytest.raises(wendrelpyx.Error) as caught:
        session.sign("text")
    assert caught.value.code == 1070
    assert caught.value.message  # the library's Korean message, decoded
    assert not isinstance(caught.value, wendrelpyx.InvalidSignature)


@pytest.mark.parametrize("setting", ["explicit", "environment"])
def test_a_missing_library_names_the_paths_tried(tmp_path, monkeypatch,
                                                 setting):
    missing = tmp_path / "nowhere" / "libwendrelPyx.so"
    if setting == "explicit":
        monkeypatch.setenv("WENDRELPYX_LIBRARY", str(library_path()))
        call = lambda: wendrelpyx.find_library(missing)  # noqa: E731
    else:
        monkeypatch.setenv("WENDRELPYX_LIBRARY", str(missing))
        call = lambda: wendrelpyx.find_library()  # noqa: E731
    with pytest.raises(wendrelpyx.Error) as caught:
        call()
    assert str(missing) in str(caught.value)


def test_the_installed_prefixes_are_tried_in_order(monkeypatch):
    monkeypatch.delenv("WENDRELPYX_LIBRARY", raising=False)
    tried = wendrelpyx.candidate_paths()
    assert tried[0].parent.parent in (Path(sys.prefix), Path(sys.prefix) / "lib")
    assert Path("/usr/local/lib/libwendrelPyx.so") in tried
    # A folder stands for the library in it.
    folder = library_path().parent
    assert wendrelpyx.find_library(folder) == library_path()


def run_python(code: str, **env: str) -> subprocess.CompletedProcess:
    environment = dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT), **env)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                          capture_output=True, text=True, timeout=120,
                          env=environment)


@pytest.mark.parametrize("ending", [
    "pass",                      # falls off the end
    "sys.exit(0)",
    "raise SystemExit(0)",
    # Without the package's exit hook the library's own teardown at process
    # exit meets the loaded certificate and the Engine.
    "import atexit, wendrelpyx.session as m; atexit.unregister(m._close_at_exit)",
])
def test_the_process_ends_cleanly_without_leaving_the_session(world, ending):
    result = run_python(f"""
        import sys, wendrelpyx
        s = wendrelpyx.Session()
        s.__enter__()
        s.load({str(world.cert)!r}, {str(world.key)!r}, {PASSWORD!r})
        s.verify("bye", s.sign("bye"))
        print("signed", flush=True)
        {ending}
    """, WENDRELPYX_LIBRARY=str(library_path()))
    assert (result.returncode, result.stdout, result.stderr) == (0, "signed\n", "")


def test_an_uncaught_exception_with_an_open_session_ends_cleanly(world):
    result = run_python("""
        import wendrelpyx
        s = wendrelpyx.Session()
        s.sign("no certificate")
    """, WENDRELPYX_LIBRARY=str(library_path()))
    assert result.returncode == 1
    last = result.stderr.rstrip().splitlines()[-1]
    assert last.startswith("wendrelpyx.errors.Error: GenerateDigitalSignature: 1070")
    assert "Segmentation" not in result.stderr and "Abort" not in result.stderr


def test_diagnostic_lines_become_the_detail_and_other_output_passes(
        world, loaded, capfd, tmp_path):
    import threading

    big = tmp_path / "big"
    with open(big, "wb") as f:
        f.truncate(64 << 20)
    stop = threading.Event()
    written = []

    def chatter() -> None:
        n = 0
        while not stop.is_set():
            line = f"other thread {n}\n".encode()
            os.write(1, line)
            written.append(line)
            n += 1

    thread = threading.Thread(target=chatter)
    thread.start()
    try:
        signature = loaded.sign_file(big)
        with pytest.raises(wendrelpyx.InvalidSignature) as caught:
            loaded.verify("x", signature)
    finally:
        stop.set()
        thread.join()
    assert caught.value.detail == "the signature is not valid"
    out = capfd.readouterr().out
    # Every line of the other thread arrives, in the order written, and no
    # diagnostic line.
    assert out.encode().splitlines() == [line.rstrip(b"\n")
                                         for line in written]
    assert "VerifyDigitalSignature :" not in out
