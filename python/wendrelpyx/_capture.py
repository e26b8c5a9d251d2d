"""Catching the diagnostic line the library writes to descriptor 1.

When an Engine operation fails, the library writes one line,
``Label : <the Engine's answer>``, with write(2) on descriptor 1. For the
length of one call descriptor 1 points to a scratch file; afterwards it is
put back, the Engine's answer is taken out of the line and anything else
that reached the descriptor meanwhile (another thread's output) is passed on
to where it was going.
"""

from __future__ import annotations

import json
import os
import sys
import tempfile
from dataclasses import dataclass
from typing import Callable, Optional, TypeVar

T = TypeVar("T")


@dataclass(frozen=True)
class EngineReason:
    """The Engine's error answer from a diagnostic line."""

    label: str
    message: Optional[str]
    code: Optional[int]


def _parse(line: str) -> Optional[EngineReason]:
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


def _flush_python_streams() -> None:
    for stream in (sys.stdout, sys.__stdout__):
        try:
            if stream is not None:
                stream.flush()
        except (OSError, ValueError):
            pass


def call_capturing(function: Callable[[], T]) -> tuple[T, Optional[EngineReason]]:
    """Runs function with descriptor 1 caught; returns its result and the
    Engine's reason from the last diagnostic line written meanwhile."""
    try:
        saved = os.dup(1)
    except OSError:
        # No descriptor 1 to catch: the library's write fails harmlessly.
        return function(), None
    try:
        scratch = tempfile.TemporaryFile()
    except OSError:
        os.close(saved)
        return function(), None
    with scratch:
        _flush_python_streams()
        os.dup2(scratch.fileno(), 1)
        try:
            result = function()
        finally:
            os.dup2(saved, 1)
            os.close(saved)
        scratch.seek(0)
        caught = scratch.read()
    reason = None
    passed_on = []
    for raw in caught.splitlines(keepends=True):
        parsed = _parse(raw.rstrip(b"\n").decode("utf-8", "replace"))
        if parsed is not None:
            reason = parsed
        else:
            passed_on.append(raw)
    if passed_on:
        _write_all(b"".join(passed_on))
    return result, reason


def _write_all(data: bytes) -> None:
    view = memoryview(data)
    while view:
        try:
            written = os.write(1, view)
        except InterruptedError:
            continue
        except OSError:
            return
        view = view[written:]
