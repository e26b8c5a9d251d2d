"""The package's exceptions."""

from __future__ import annotations

from typing import Optional


class Error(Exception):
    """A refused operation.

    ``code`` is the library's error code (``GetLastErrorCode``), or None when
    this package refused the input before calling the library. ``message`` is
    the library's Korean message as UTF-8 text (or the package's own
    explanation). ``detail`` is the Engine's reason, as the Engine wrote it
    in its error answer, when the Engine took part; ``engine_code`` its
    error number.
    """

    def __init__(self, code: Optional[int], message: str,
                 detail: Optional[str] = None,
                 engine_code: Optional[int] = None,
                 operation: Optional[str] = None) -> None:
        self.code = code
        self.message = message
        self.detail = detail
        self.engine_code = engine_code
        self.operation = operation
        super().__init__(code, message, detail)

    def __str__(self) -> str:
        text = self.message if self.code is None else f"{self.code} {self.message}"
        if self.operation:
            text = f"{self.operation}: {text}"
        if self.detail:
            reason = self.detail
            if self.engine_code is not None:
                reason = f"{reason}, Engine {self.engine_code:#010x}"
            text = f"{text} ({reason})"
        return text


class InvalidSignature(Error):
    """A verification the library refused: the signature, signed data or
    file signature does not hold for the data and certificate given."""
