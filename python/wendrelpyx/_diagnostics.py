"""The package's own descriptor for the library's diagnostic lines.

When an Engine operation fails, the library writes one line,
``Label : <the Engine's answer>``, to the place WENDRELPYX_DIAGNOSTICS names
when Initialize runs. The package names a private scratch file of its own
(``fd:N``; on Windows the file's HANDLE), so the process's standard output
is never touched: no line of the library reaches it, and no other thread's
or child's output is caught or delayed. Every library call runs under the
package's lock, so the lines found after a call are that call's; the file
is emptied after each call.

A host that set WENDRELPYX_DIAGNOSTICS itself to ``stdout``, ``stderr`` or
``fd:N`` still gets the lines there: after each call they are passed on
with one write. Unset (or ``none``, or a value the library does not know),
they go nowhere.
"""

from __future__ import annotations

import json
import os
import tempfile
from dataclasses import dataclass
from typing import Optional

SETTING = "WENDRELPYX_DIAGNOSTICS"


@dataclass(frozen=True)
class EngineReason:
    """The Engine's error answer from a diagnostic line."""

    label: str
    message: Optional[str]
    code: Optional[int]


def parse(line: str) -> Optional[EngineReason]:
    label, sep, answer = line.partition(" : ")
    if not sep or not answer.startswith("{"):
        return None
    try:
        member = json.loads(answer)
    except ValueError:
        return None
    if not isinstance(member, dict):
        return None
    message = member.get("ERROR_MESSAGE")
    code_text = member.get("ERROR_CODE")
    try:
        code = int(code_text) if code_text is not None else None
    except (TypeError, ValueError):
        code = None
    return EngineReason(label, message if isinstance(message, str) else None,
                        code)


def _scratch() -> int:
    """A private, unlinked (POSIX) scratch file that no child inherits."""
    fd, name = tempfile.mkstemp(prefix="wendrelpyx-diag-")
    if os.name == "nt":
        # Removed when closed; the library writes through its HANDLE.
        os.close(fd)
        fd = os.open(name, os.O_RDWR | os.O_BINARY | os.O_NOINHERIT
                     | os.O_TEMPORARY)
    else:
        os.unlink(name)
        fd = _high(fd)
    os.set_inheritable(fd, False)
    return fd


def _high(fd: int) -> int:
    """Moves the descriptor to a high number: the setting lives in the
    environment for the length of Initialize, and a child started by
    another thread in that moment inherits it; there the number names no
    file (or, at worst, one the child rarely has open)."""
    try:
        import fcntl
        import resource

        soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
        floor = 200 if soft == resource.RLIM_INFINITY else min(200, soft // 2)
        high = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, floor)
    except (ImportError, OSError, ValueError):
        return fd
    os.close(fd)
    return high


def _setting_value(fd: int) -> str:
    if os.name == "nt":
        import msvcrt

        return f"fd:{msvcrt.get_osfhandle(fd)}"
    return f"fd:{fd}"


class Channel:
    """The scratch file the library writes its lines to."""

    def __init__(self) -> None:
        self.fd: Optional[int] = None
        self.forward: Optional[int] = None  # the host's own destination

    def setting(self) -> str:
        """The WENDRELPYX_DIAGNOSTICS value naming the channel (opened on
        first use)."""
        if self.fd is None:
            self.fd = _scratch()
        return _setting_value(self.fd)

    def take(self) -> list[str]:
        """The lines written since the last take; empties the file."""
        fd = self.fd
        if fd is None:
            return []
        try:
            size = os.lseek(fd, 0, os.SEEK_CUR)
            if size <= 0:
                return []
            data = _pread(fd, size)
            os.ftruncate(fd, 0)
            os.lseek(fd, 0, os.SEEK_SET)
        except OSError:
            return []
        if self.forward is not None:
            _write_all(self.forward, data)
        return data.decode("utf-8", "replace").splitlines()

    def reason(self) -> Optional[EngineReason]:
        """The Engine's reason from the last line of the last call."""
        reason = None
        for line in self.take():
            parsed = parse(line)
            if parsed is not None:
                reason = parsed
        return reason

    def renew_in_child(self) -> None:
        """After fork: the child gets its own file under the same number,
        so its lines never mix with the parent's."""
        if self.fd is None:
            return
        try:
            fresh = _scratch()
        except OSError:
            return
        try:
            os.dup2(fresh, self.fd, inheritable=False)
        except OSError:
            pass
        finally:
            os.close(fresh)


def _pread(fd: int, size: int) -> bytes:
    if hasattr(os, "pread"):
        chunks = []
        offset = 0
        while offset < size:
            chunk = os.pread(fd, size - offset, offset)
            if not chunk:
                break
            chunks.append(chunk)
            offset += len(chunk)
        return b"".join(chunks)
    os.lseek(fd, 0, os.SEEK_SET)
    chunks = []
    while size > 0:
        chunk = os.read(fd, size)
        if not chunk:
            break
        chunks.append(chunk)
        size -= len(chunk)
    return b"".join(chunks)


def host_destination(setting: Optional[str]) -> Optional[int]:
    """The descriptor a host's own setting names (POSIX), or None."""
    if setting == "stdout":
        return 1
    if setting == "stderr":
        return 2
    if setting and setting.startswith("fd:") and setting[3:].isdigit() \
            and os.name != "nt":
        return int(setting[3:])
    return None


def _write_all(fd: int, data: bytes) -> None:
    view = memoryview(data)
    while view:
        try:
            written = os.write(fd, view)
        except InterruptedError:
            continue
        except OSError:
            return
        view = view[written:]


def with_setting(value: str, function):
    """Runs function (the library's Initialize) with WENDRELPYX_DIAGNOSTICS
    set to value, then puts the environment back."""
    saved = os.environ.get(SETTING)
    os.environ[SETTING] = value
    try:
        return function()
    finally:
        if saved is None:
            os.environ.pop(SETTING, None)
        else:
            os.environ[SETTING] = saved

