"""The package installed the way users install it, and the README example
run as printed."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import PASSWORD, library_path

PACKAGE_ROOT = Path(__file__).resolve().parents[1]


def interpreters() -> list[str]:
    """Debian's Python and the first python3 on PATH (on this machine a
    separately built Python without the wheel package), each once."""
    found = {}
    for candidate in ("/usr/bin/python3", shutil.which("python3")):
        if candidate and os.path.exists(candidate):
            real = subprocess.run(
                [candidate, "-c", "import sys; print(sys.executable, "
                                  "sys.version_info[:2] >= (3, 9))"],
                capture_output=True, text=True).stdout.split()
            if real and real[-1] == "True":
                found.setdefault(os.path.realpath(real[0]), candidate)
    return list(found.values())


@pytest.fixture(scope="module", params=interpreters())
def venv_python(request, tmp_path_factory) -> Path:
    venv = tmp_path_factory.mktemp("venv") / "env"
    # pip builds in the folder it is given: a copy keeps the source clean.
    source = venv.parent / "source"
    shutil.copytree(PACKAGE_ROOT, source, ignore=shutil.ignore_patterns(
        "tests", "__pycache__", "build", "*.egg-info"))
    # As the README says: a plain venv, offline, nothing but the standard
    # library needed to build (no setuptools, no wheel).
    subprocess.run([request.param, "-m", "venv", str(venv)], check=True)
    python = venv / "bin" / "python"
    result = subprocess.run(
        [str(python), "-m", "pip", "install", "--no-index", "--no-cache-dir",
         "--quiet", str(source)],
        capture_output=True, text=True, cwd=venv)
    assert result.returncode == 0, result.stdout + result.stderr
    # The build leaves nothing behind in the source folder.
    assert not [p.name for p in source.iterdir()
                if p.name == "build" or p.name.endswith(".egg-info")]
    return python


def run_outside(python: Path, code: str, cwd: Path, **env) -> subprocess.CompletedProcess:
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("PYTHONPATH", "WENDRELPYX_LIBRARY")}
    environment.update(env)
    return subprocess.run([str(python), "-c", code], capture_output=True,
                          text=True, cwd=cwd, env=environment, timeout=120)


def test_pip_install_into_a_fresh_venv(venv_python, tmp_path, world):
    result = run_outside(venv_python, (
        "import wendrelpyx, sys\n"
        "print(wendrelpyx.__file__)\n"
        "with wendrelpyx.Session() as s:\n"
        "    print(s.library_path)\n"), tmp_path,
        WENDRELPYX_LIBRARY=str(library_path()))
    assert result.returncode == 0, result.stderr
    module, used = result.stdout.splitlines()
    assert module.startswith(str(venv_python.parent.parent))
    assert "site-packages" in module
    assert Path(used) == library_path()


def test_the_installed_prefix_is_found(venv_python, tmp_path, world):
    # A library installed into the environment's prefix, as
    # `cmake --install build --prefix <venv>` puts it, is found without
    # WENDRELPYX_LIBRARY.
    prefix = venv_python.parent.parent
    lib = prefix / "lib"
    for name in ("libwendrelPyx.so", "QorModule64.dll", "TavloDialog64.dll"):
        target = lib / name
        if not target.exists():
            target.symlink_to(library_path().parent / name)
    try:
        result = run_outside(venv_python, (
            "import wendrelpyx\n"
            "print([p for p in wendrelpyx.candidate_paths() if p.exists()][0])\n"
            "with wendrelpyx.Session() as s:\n"
            "    print(s.library_path)\n"), tmp_path)
        assert result.returncode == 0, result.stderr
        first, used = result.stdout.splitlines()
        assert Path(first).parent == lib
        assert Path(used) == library_path()  # the file the link names
    finally:
        for name in ("libwendrelPyx.so", "QorModule64.dll", "TavloDialog64.dll"):
            (lib / name).unlink(missing_ok=True)


def readme_example() -> tuple[str, str]:
    text = (PACKAGE_ROOT / "README.md").read_text(encoding="utf-8")
    python = re.search(r"```python\n(.*?)```", text, re.S).group(1)
    shell = re.search(r"```sh\n# check.*?\n(.*?)```", text, re.S).group(1)
    return python, shell


def test_the_readme_example_runs_as_printed(venv_python, tmp_path, world):
    python, shell = readme_example()
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment["WENDRELPYX_LIBRARY"] = str(library_path())
    # No terminal: getpass reads the password from standard input.
    result = subprocess.run([str(venv_python), "-c", python], input=PASSWORD + "\n",
                            capture_output=True, text=True, cwd=tmp_path,
                            env=environment, timeout=120, start_new_session=True)
    assert result.returncode == 0, result.stderr
    assert "홍길동" in result.stdout
    check = subprocess.run(["sh", "-c", shell], capture_output=True, text=True,
                           cwd=tmp_path)
    assert check.returncode == 0, check.stderr
    assert "Verified OK" in check.stdout
