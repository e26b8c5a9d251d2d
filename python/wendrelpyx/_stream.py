"""Enciphering a stream of any length through the library in pieces.

Every piece but the last is a whole number of blocks sent without padding,
the last is sent with the algorithm as given, and each piece's IV is carried
over from the piece before, so the bytes are those of one call over the
whole and memory stays bounded whatever the size: two pieces read ahead,
and the library's forms of the one in flight.
"""

from __future__ import annotations

import enum
import io
import os
import queue
import select
import stat
import threading
from dataclasses import dataclass
from typing import Callable, Optional

from .errors import Error, FileNotFound

# 4 MiB: a multiple of every block size, and small enough that a piece, its
# Base64 forms and the result stay far below 64 MiB in all.
PIECE = 4 << 20

_PADDINGS = ("NOPADDING", "PKCS5PADDING", "PKCS7PADDING", "PKCS5", "PKCS7")


class Mode(enum.Enum):
    ECB = "ECB"
    CBC = "CBC"
    OFB = "OFB"
    CFB = "CFB"
    UNKNOWN = "?"


@dataclass(frozen=True)
class Shape:
    """What the algorithm text says about pieces."""

    mode: Mode
    block_size: int
    # The text for every piece but the last: the same cipher and mode with
    # "NoPadding" where the mode pads, else the text itself.
    piece_algorithm: str
    # Whether the last piece carries padding (ECB and CBC unless the text
    # says "NoPadding").
    padded: bool


def shape_of(algorithm: str) -> Shape:
    """The mode (ECB, CBC, OFB, CFB, in any letter case), the block size (8
    for DES and three-key DES, else 16) and any padding suffix of the
    text."""
    base = algorithm
    no_padding = False
    upper = algorithm.upper()
    for padding in _PADDINGS:
        if upper.endswith(padding):
            no_padding = padding == "NOPADDING"
            base = base[:len(base) - len(padding)].rstrip("-_/ ")
            break
    upper_base = base.upper()
    mode = next((m for m in (Mode.ECB, Mode.CBC, Mode.OFB, Mode.CFB)
                 if upper_base.endswith(m.value)), Mode.UNKNOWN)
    padded = mode in (Mode.ECB, Mode.CBC) and not no_padding
    return Shape(mode=mode,
                 block_size=8 if "DES" in upper_base else 16,
                 piece_algorithm=base + "/NoPadding" if padded else algorithm,
                 padded=padded)


# One library call over ``length`` bytes of ``data`` with the given
# algorithm text and IV; hands the result on for writing and returns the
# result's last 16 bytes (or all of it, when shorter) and its length.
PieceCall = Callable[[str, bytes, bytearray, int], "tuple[bytes, int]"]


def run(call: PieceCall, algorithm: str, iv: bytes, encrypt: bool,
        reader: "Reader", piece: int = PIECE) -> int:
    """Runs the cipher over everything the reader gives and returns the
    number of bytes written. An input of one piece or less is one call with
    the algorithm as given."""
    shape = shape_of(algorithm)
    # Whole blocks of both block sizes in every piece but the last.
    piece -= piece % 16
    piece = piece or 16
    current, following = bytearray(piece), bytearray(piece)
    size = reader.fill(current)
    if shape.mode is Mode.UNKNOWN and size == piece:
        raise Error(None, f"the mode of {algorithm!r} is not known, so the "
                          "input cannot be cut into pieces")
    b = shape.block_size
    total = 0
    while True:
        next_size = reader.fill(following) if size == piece else 0
        if not encrypt and shape.padded and next_size == b:
            # The last piece would be the padding block alone, whose
            # plaintext is empty, and the Engine refuses to give an empty
            # plaintext: the block before it goes along.
            following[b:2 * b] = following[:b]
            following[:b] = current[size - b:size]
            next_size = 2 * b
            size -= b
        last = next_size == 0
        tail, written = call(algorithm if last else shape.piece_algorithm, iv,
                             current, size)
        total += written
        if last:
            return total
        if shape.mode is not Mode.ECB:
            # The feedback register after this piece: the last ciphertext
            # block in CBC and CFB; in OFB the last keystream block, which
            # is that block XOR the plaintext under it.
            last_in = bytes(current[size - b:size])
            out_tail = tail[len(tail) - b:]
            if shape.mode is Mode.OFB:
                iv = bytes(x ^ y for x, y in zip(out_tail, last_in))
            else:
                iv = out_tail if encrypt else last_in
        current, following = following, current
        size = next_size


# ---- where the bytes come from ----

_READ_FLAGS = (os.O_RDONLY | getattr(os, "O_CLOEXEC", 0)
               | getattr(os, "O_NOCTTY", 0) | getattr(os, "O_BINARY", 0))
_NONBLOCK = getattr(os, "O_NONBLOCK", 0)


def _shown(path: "os.PathLike[str] | str | bytes") -> str:
    return os.fsdecode(os.fspath(path))


def _is_path(value: object) -> bool:
    return isinstance(value, (str, bytes, os.PathLike))


class Reader:
    """Fills pieces from a file the reader opened itself or from a caller's
    binary file object (left open)."""

    def __init__(self, source: object) -> None:
        self._owned: "Optional[io.FileIO | _FifoFile]" = None
        if _is_path(source):
            fd, fifo = _open_source(source)
            self._owned = _FifoFile(fd) if fifo else io.FileIO(fd, "rb",
                                                              closefd=True)
            self._file: object = self._owned
            self._what = f"the source {_shown(source)!r}"
        else:
            if isinstance(source, io.TextIOBase):
                raise TypeError("the source must be a binary file, not a "
                                "text file")
            if not (callable(getattr(source, "readinto", None))
                    or callable(getattr(source, "read", None))):
                raise TypeError("the source must be a path or a binary file "
                                "object, not " + type(source).__name__)
            self._file = source
            self._what = "the source"

    def fill(self, buffer: bytearray) -> int:
        """Fills the buffer; fewer bytes only at the end of the input."""
        view = memoryview(buffer)
        got = 0
        try:
            while got < len(view):
                n = self._read_into(view[got:])
                if n == 0:
                    break
                got += n
        except OSError as exc:
            raise Error(None, f"cannot read {self._what}: "
                              f"{exc.strerror or exc}") from None
        finally:
            view.release()
        return got

    def _read_into(self, view: memoryview) -> int:
        readinto = getattr(self._file, "readinto", None)
        if readinto is not None:
            n = readinto(view)
        else:
            chunk = self._file.read(len(view))  # type: ignore[attr-defined]
            if chunk is not None:
                if not isinstance(chunk, (bytes, bytearray, memoryview)):
                    raise TypeError("the source must be a binary file: its "
                                    "read() gave " + type(chunk).__name__)
                if len(chunk) > len(view):
                    raise Error(None, f"{self._what} gave more bytes than "
                                      "were asked for")
                view[:len(chunk)] = chunk
                n = len(chunk)
            else:
                n = None
        if n is None:
            raise Error(None, f"{self._what} has no data ready (a "
                              "non-blocking file); give a blocking one")
        return n

    def close(self) -> None:
        if self._owned is not None:
            self._owned.close()


class _FifoFile:
    """Reads a FIFO through the descriptor that first opened it, without
    waiting, so that no writer ever finds the FIFO without a reader (it
    would lose what it wrote). A read with no writer yet waits for one; the
    end is where the writers have come and all gone."""

    def __init__(self, fd: int) -> None:
        self._fd = fd
        self._hung_up = False
        self._poll = select.poll()
        self._poll.register(fd, select.POLLIN | select.POLLHUP)

    def readinto(self, view: memoryview) -> int:
        while True:
            try:
                n = os.readv(self._fd, [view])
            except BlockingIOError:
                n = -1  # a writer is there, with nothing written yet
            except InterruptedError:
                continue
            if n > 0 or (n == 0 and self._hung_up):
                return n
            # Nothing yet: either no writer has come (reads give 0 then) or
            # it has not written. POLLHUP comes only once writers that came
            # after the open have all gone, and the bytes left are read
            # before the end is believed.
            for _, events in self._poll.poll():
                if events & select.POLLHUP:
                    self._hung_up = True

    def close(self) -> None:
        if self._fd >= 0:
            fd, self._fd = self._fd, -1
            os.close(fd)


def _open_source(path: "os.PathLike[str] | str | bytes") -> "tuple[int, bool]":
    """A descriptor for a regular file or a FIFO, and whether it is a FIFO:
    a folder, a device or a socket is refused before anything is read from
    it (everything is opened without waiting first, to see what it is)."""
    shown = _shown(path)
    if b"\0" in os.fsencode(path):
        raise Error(None, "the source holds a NUL byte")

    def failure(exc: OSError) -> Error:
        if isinstance(exc, FileNotFoundError):
            return FileNotFound(None, f"the source {shown!r} does not exist",
                                filename=shown)
        return Error(None, f"cannot open the source {shown!r}: "
                           f"{exc.strerror}")

    try:
        fd = os.open(path, _READ_FLAGS | _NONBLOCK)
    except OSError as exc:
        raise failure(exc) from None
    try:
        info = os.fstat(fd)
        if stat.S_ISREG(info.st_mode):
            if _NONBLOCK:
                os.set_blocking(fd, True)
            return fd, False
        if stat.S_ISFIFO(info.st_mode) and _NONBLOCK:
            return fd, True
    except OSError as exc:
        os.close(fd)
        raise failure(exc) from None
    except BaseException:
        os.close(fd)
        raise
    os.close(fd)
    kind = ("a folder" if stat.S_ISDIR(info.st_mode)
            else "not a regular file or a pipe")
    raise Error(None, f"the source {shown!r} is {kind}")


# ---- where the bytes go ----

_WRITE_FLAGS = (os.O_WRONLY | getattr(os, "O_CLOEXEC", 0)
                | getattr(os, "O_NOCTTY", 0) | getattr(os, "O_BINARY", 0))


class Writer:
    """Writes to a path (through a temporary file beside it, renamed over
    the target only once complete) or to a caller's binary file object
    (left open)."""

    def __init__(self, destination: object) -> None:
        self._fd: Optional[int] = None
        self._temp: Optional[str] = None
        self._path: Optional[str] = None
        self._file: object = None
        if _is_path(destination):
            self._path = os.fsdecode(os.fspath(destination))
            if "\0" in self._path:
                raise Error(None, "the destination holds a NUL byte")
            self._open_path(self._path)
        else:
            if isinstance(destination, io.TextIOBase):
                raise TypeError("the destination must be a binary file, not "
                                "a text file")
            if not callable(getattr(destination, "write", None)):
                raise TypeError("the destination must be a path or a binary "
                                "file object, not "
                                + type(destination).__name__)
            self._file = destination

    @property
    def direct(self) -> bool:
        """Whether the writer takes a view of the library's result (written
        at once, never kept); a caller's object gets its own bytes."""
        return self._fd is not None

    def _open_path(self, path: str) -> None:
        try:
            info = os.lstat(path)
        except FileNotFoundError:
            info = None
        except OSError as exc:
            raise Error(None, f"cannot write {path!r}: {exc.strerror}") \
                from None
        mode = None
        through = False
        if info is not None and stat.S_ISLNK(info.st_mode):
            # The link is replaced unless it leads to a device or a pipe
            # (/dev/stdout is one).
            try:
                info = os.stat(path)
            except OSError:
                info = None
            if info is not None and stat.S_ISREG(info.st_mode):
                info = None
        if info is not None:
            if stat.S_ISDIR(info.st_mode):
                raise Error(None, f"cannot write {path!r}: it is a folder")
            if stat.S_ISREG(info.st_mode):
                # The replacement keeps the permissions of the file it
                # replaces (a private file stays private).
                mode = stat.S_IMODE(info.st_mode)
            else:
                through = True
        try:
            if through:
                self._fd = os.open(path, _WRITE_FLAGS)
            else:
                self._fd = self._create_beside(path, mode)
        except OSError as exc:
            raise Error(None, f"cannot create {path!r}: {exc.strerror}") \
                from None

    def _create_beside(self, path: str, mode: Optional[int]) -> int:
        flags = (_WRITE_FLAGS | os.O_CREAT | os.O_EXCL
                 | getattr(os, "O_NOFOLLOW", 0))
        for _ in range(100):
            temp = f"{path}.{os.urandom(6).hex()}~"
            try:
                fd = os.open(temp, flags, 0o644)
            except FileExistsError:
                continue
            self._temp = temp
            if mode is not None and hasattr(os, "fchmod"):
                os.fchmod(fd, mode)
            return fd
        raise Error(None, f"cannot create {path!r}: no free name for a "
                          "temporary file")

    def write(self, data) -> None:
        try:
            if self._fd is not None:
                view = memoryview(data)
                while view:
                    view = view[os.write(self._fd, view):]
                return
            self._write_object(bytes(data))
        except OSError as exc:
            where = repr(self._path) if self._path else "the destination"
            raise Error(None, f"cannot write {where}: "
                              f"{exc.strerror or exc}") from None

    def _write_object(self, data: bytes) -> None:
        view = memoryview(data)
        while view:
            n = self._file.write(view)  # type: ignore[attr-defined]
            if n is None:
                raise Error(None, "the destination takes no data now (a "
                                  "non-blocking file); give a blocking one")
            if isinstance(n, bool) or not isinstance(n, int):
                return  # a writer that says nothing took everything
            if n <= 0:
                raise Error(None, "the destination took none of the bytes")
            view = view[n:]

    def commit(self) -> None:
        """Makes the written bytes the destination's."""
        fd, self._fd = self._fd, None
        if fd is None:
            return
        try:
            try:
                if self._temp is not None:
                    os.fsync(fd)
            finally:
                os.close(fd)
            if self._temp is not None:
                os.replace(self._temp, self._path)  # type: ignore[arg-type]
                self._temp = None
        except OSError as exc:
            raise Error(None, f"cannot write {self._path!r}: "
                              f"{exc.strerror}") from None

    def abort(self) -> None:
        """Drops what was written to a temporary file; the destination is
        left as it was."""
        fd, self._fd = self._fd, None
        if fd is not None:
            os.close(fd)
        if self._temp is not None:
            try:
                os.unlink(self._temp)
            except OSError:
                pass
            self._temp = None


class WriteBehind:
    """Writes each result on a thread of its own while the library works on
    the next piece (both let other threads run), then releases it. The
    next result waits until the one before is written: at most two are
    alive, one written and one made."""

    def __init__(self, writer: Writer) -> None:
        self._writer = writer
        self._jobs: "queue.Queue" = queue.Queue()
        self._slot = threading.Semaphore(1)
        self._error: Optional[BaseException] = None
        self._thread = threading.Thread(target=self._loop,
                                        name="wendrelpyx-write", daemon=True)
        self._thread.start()

    def _loop(self) -> None:
        while True:
            job = self._jobs.get()
            if job is None:
                return
            data, release = job
            try:
                if self._error is None:
                    self._writer.write(data)
            except BaseException as exc:  # handed to the caller's thread
                self._error = exc
            finally:
                release()
                self._slot.release()

    def submit(self, data: object, release: Callable[[], None]) -> None:
        """Queues data for writing; release() runs once it is written (or
        dropped after a failure)."""
        self._slot.acquire()
        if self._error is not None:
            self._slot.release()
            release()
            raise self._error
        self._jobs.put((data, release))

    def finish(self) -> None:
        """Waits until everything queued is written; raises the first
        failure."""
        if self._thread.is_alive():
            self._jobs.put(None)
            self._thread.join()
        if self._error is not None:
            raise self._error
