"""Reading the small files the package names itself: certificates, keys and
password files. Only regular files are read, up to the Engine's own cap, and
they are opened so that a FIFO or a device cannot block or flood the
process."""

from __future__ import annotations

import errno
import os
import stat

from .errors import Error, FileNotFound

# The Engine's limit for certificate and key files.
CAP = 1 << 20

_FLAGS = (os.O_RDONLY | getattr(os, "O_NONBLOCK", 0)
          | getattr(os, "O_NOCTTY", 0) | getattr(os, "O_CLOEXEC", 0)
          | getattr(os, "O_BINARY", 0))


def check_size(size: int, what: str, path: "os.PathLike[str] | str") -> None:
    if size > CAP:
        raise Error(None, f"the {what} {os.fsdecode(os.fspath(path))!r} is "
                          f"{size} bytes, over the limit of {CAP} bytes "
                          f"(1 MiB)")


def read_small(path: "os.PathLike[str] | str", what: str) -> bytes:
    """The bytes of a regular file of at most CAP bytes; an Error (a
    FileNotFound when it does not exist) otherwise."""
    shown = os.fsdecode(os.fspath(path))
    try:
        fd = os.open(path, _FLAGS)
    except FileNotFoundError:
        raise FileNotFound(None, f"the {what} {shown!r} does not exist",
                           filename=shown) from None
    except OSError as exc:
        raise Error(None, f"cannot read the {what} {shown!r}: "
                          f"{exc.strerror}") from None
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            raise Error(None, f"the {what} {shown!r} is not a regular file")
        check_size(info.st_size, what, path)
        # The file may grow while it is read: one byte past the cap tells.
        chunks = []
        left = CAP + 1
        while left > 0:
            try:
                chunk = os.read(fd, left)
            except InterruptedError:
                continue
            except BlockingIOError:
                break
            if not chunk:
                break
            chunks.append(chunk)
            left -= len(chunk)
        data = b"".join(chunks)
        check_size(len(data), what, path)
        return data
    except OSError as exc:
        if exc.errno == errno.EISDIR:
            raise Error(None, f"the {what} {shown!r} is not a regular "
                              "file") from None
        raise Error(None, f"cannot read the {what} {shown!r}: "
                          f"{exc.strerror}") from None
    finally:
        os.close(fd)


def over_cap(path: "os.PathLike[str] | str") -> bool:
    """Whether a listed file is larger than the cap (or not a regular
    file); a file that cannot be examined counts as fine, the load says
    why."""
    try:
        info = os.stat(path)
    except OSError:
        return False
    return not stat.S_ISREG(info.st_mode) or info.st_size > CAP
