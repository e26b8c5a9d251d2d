"""Finding libwendrelPyx.so, declaring its exports for ctypes, and the
process-wide handle to the library and the Engine beside it."""

from __future__ import annotations

import ctypes
import os
import sys
import sysconfig
from pathlib import Path
import threading
from typing import TYPE_CHECKING, Callable, Optional, TypeVar, Union

from ._diagnostics import Channel
from .errors import Error

if TYPE_CHECKING:
    from .session import Session

T = TypeVar("T")

LIBRARY_NAME = "libwendrelPyx.so"
WINDOWS_LIBRARY_NAME = "wendrelPyx.dll"
ENGINE_NAME = "QorModule64.dll"
ENVIRONMENT = "WENDRELPYX_LIBRARY"


def on_windows() -> bool:
    return sys.platform == "win32"


def library_name() -> str:
    """The library's file name on this system."""
    return WINDOWS_LIBRARY_NAME if on_windows() else LIBRARY_NAME

PathArg = Union[str, "os.PathLike[str]"]


class ConfigRecord(ctypes.Structure):
    """One (section, key, value) line of a configuration file to save."""

    _fields_ = [
        ("section", ctypes.c_char_p),
        ("key", ctypes.c_char_p),
        ("value", ctypes.c_char_p),
    ]


_TEXT = ctypes.c_void_p  # char* results: kept as addresses so MEMFree gets them
_STR = ctypes.c_char_p
_I32 = ctypes.c_int32
_U32 = ctypes.c_uint32
_BYTES = ctypes.POINTER(ctypes.c_ubyte)

# name: (result type, argument types)
_PROTOTYPES = {
    "Initialize": (_U32, []),
    "Destroy": (None, []),
    "MEMFree": (None, [ctypes.c_void_p]),
    "GetLastErrorCode": (_I32, []),
    "GetLastErrorMsg": (_TEXT, []),
    "SetCharset": (_U32, [_STR, _STR]),
    "LoadUserKeyCert": (_TEXT, [_STR, _STR, _STR, _STR, _STR]),
    "UnloadUserKeyCert": (None, []),
    "AllowExpiredCert": (_TEXT, [_STR]),
    "LoadUserKeyCertDlg": (_TEXT, []),
    "IsLoadedCertID": (_I32, [_STR]),
    "GetLoadedCertID": (_TEXT, []),
    "GetCertInfomation": (_TEXT, [_STR]),
    "GetCertUserSign": (_TEXT, []),
    "GetCertUserKM": (_TEXT, []),
    "GetCertSubjectDN": (_TEXT, []),
    "GetCertUserKeyRNumber": (_TEXT, []),
    "GetCertSerialNumber": (_TEXT, []),
    "GetCertValidateFrom": (_TEXT, []),
    "GetCertValidateTo": (_TEXT, []),
    "ValidateCertificate": (_I32, []),
    "GenerateDigitalSignature": (_TEXT, [_STR, _STR]),
    "VerifyDigitalSignature": (_I32, [_STR, _STR, _STR]),
    "VerifyDigitalSignatureEx": (_I32, [_STR, _STR, _STR, _STR]),
    "GeneratePKCS7Signature": (_TEXT, [_STR]),
    "VerifyPKCS7Signature": (_I32, [_STR]),
    "GenerateDigitalSignatureFile": (_TEXT, [_STR, _STR, _STR, _STR]),
    "VerifyDigitalSignatureFile": (_I32, [_STR, _STR, _STR]),
    "SymmetricEncrypt": (
        _I32,
        [_STR, _BYTES, _I32, _BYTES, _I32, _BYTES, _I32,
         ctypes.POINTER(_BYTES), ctypes.POINTER(_I32)],
    ),
    "SymmetricDecrypt": (
        _I32,
        [_STR, _BYTES, _I32, _BYTES, _I32, _BYTES, _I32,
         ctypes.POINTER(_BYTES), ctypes.POINTER(_I32)],
    ),
    "SetAllowedCert": (_U32, [_STR]),
    "IsAllowedCert": (_I32, []),
    "SetPolicyPath": (_TEXT, [_STR, _STR]),
    "SetPolicyDefaultPath": (_TEXT, [_I32, _STR]),
    "SavePolicyFile": (
        _U32, [ctypes.POINTER(ConfigRecord), _I32, ctypes.POINTER(_I32)]),
    "LoadPolicyFile": (_U32, []),
    "SetTSAPath": (_TEXT, [_STR, _STR]),
    "SetTSADefaultPath": (_TEXT, [_I32, _STR]),
    "SaveTSAFile": (
        _I32, [ctypes.POINTER(ConfigRecord), _I32, ctypes.POINTER(_I32)]),
    "LoadTSAFile": (_I32, []),
    "GenerateTSA": (_TEXT, [_STR]),
}


def _library_dirs(prefix: Path) -> list[Path]:
    """The library folders a CMake install into prefix may have used:
    Windows keeps DLLs in bin (a virtual environment's programs in
    Scripts); elsewhere lib/<multiarch>, lib and lib64."""
    if on_windows():
        return [prefix / "bin", prefix / "Scripts", prefix]
    dirs = []
    multiarch = sysconfig.get_config_var("MULTIARCH")
    if multiarch:
        dirs.append(prefix / "lib" / multiarch)
    dirs += [prefix / "lib", prefix / "lib64"]
    return dirs


def _candidates_in(where: Path) -> Path:
    return where / library_name() if where.is_dir() else where


def package_prefix(package_dir: Optional[Path] = None) -> Optional[Path]:
    """The prefix this package was installed into: for
    P/lib/python3/dist-packages/wendrelpyx (where ``cmake --install``
    puts it), P/lib/pythonX.Y/site-packages/wendrelpyx or, on Windows,
    P/Lib/site-packages/wendrelpyx, that is P."""
    here = (package_dir or Path(__file__).resolve().parent)
    packages = here.parent
    if packages.name not in ("site-packages", "dist-packages"):
        return None
    above = packages.parent
    if above.name.lower() == "lib":
        return above.parent
    if above.name.startswith("python") and above.parent.name.lower() in (
            "lib", "lib64"):
        return above.parent.parent
    return None


def candidate_paths(explicit: Optional[PathArg] = None) -> list[Path]:
    """The paths tried, in order: the explicit argument, $WENDRELPYX_LIBRARY,
    then the installed prefixes. A folder stands for the library file in
    it (libwendrelPyx.so; wendrelPyx.dll on Windows)."""
    if explicit is not None:
        if not isinstance(explicit, (str, os.PathLike)):
            raise TypeError("library must be a path (str or os.PathLike), "
                            "not " + type(explicit).__name__)
        return [_candidates_in(Path(explicit))]
    env = os.environ.get(ENVIRONMENT)
    if env:
        return [_candidates_in(Path(env))]
    # The prefix the package itself was installed into (by cmake --install
    # beside the library, or by pip into a virtual environment the library
    # was installed into), the interpreter's own prefix, then CMake's
    # default prefix and the system's.
    prefixes = [package_prefix(), Path(sys.prefix)]
    if not on_windows():
        prefixes += [Path("/usr/local"), Path("/usr")]
    paths: list[Path] = []
    for prefix in dict.fromkeys(p for p in prefixes if p is not None):
        paths += [d / library_name() for d in _library_dirs(prefix)]
    return paths


def find_library(explicit: Optional[PathArg] = None) -> Path:
    """The first existing library file among candidate_paths(explicit)."""
    tried = candidate_paths(explicit)
    for path in tried:
        if path.is_file():
            return path.resolve()
    raise Error(
        None,
        "cannot find " + library_name() + "; tried: "
        + ", ".join(str(p) for p in tried)
        + " (name it with the library argument or " + ENVIRONMENT + ")",
    )


def load(path: Path) -> ctypes.CDLL:
    """Loads the library and declares every export's prototype."""
    try:
        lib = ctypes.CDLL(str(path))
    except OSError as exc:
        raise Error(None, f"cannot load {path}: {exc}") from None
    for name, (restype, argtypes) in _PROTOTYPES.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


def engine_entry(engine: ctypes.CDLL, ordinal: int):
    """An Engine entry by its ordinal: the symbol ordinal_N on POSIX, the
    ordinal itself on Windows (the DLL exports no names)."""
    return engine[ordinal] if on_windows() else getattr(engine,
                                                        f"ordinal_{ordinal}")


def load_engine(library_path: Path) -> ctypes.CDLL:
    """Loads the Engine from the library's folder, where the library itself
    loads it: the dynamic loader hands out the same object, so its settings
    and its last failure are the ones the library sees."""
    path = library_path.parent / ENGINE_NAME
    try:
        return ctypes.CDLL(str(path))
    except OSError as exc:
        raise Error(None, f"cannot load the Engine {path}: {exc}") from None


class _Process:
    """What the process holds once: the loaded library, the Engine beside
    it, the open session, the descriptor the library writes its diagnostic
    lines to, and the lock that serialises every library call (the library
    takes none)."""

    def __init__(self) -> None:
        self.lock = threading.RLock()
        self.lib: Optional[ctypes.CDLL] = None
        self.lib_path: Optional[Path] = None
        self.engine_lib: Optional[ctypes.CDLL] = None
        self.session: Optional["Session"] = None
        self.exit_hook = False
        self.channel = Channel()

    def library(self, explicit: Optional[PathArg]) -> ctypes.CDLL:
        with self.lock:
            if self.lib is not None:
                if explicit is not None or os.environ.get(ENVIRONMENT):
                    wanted = find_library(explicit)
                    if wanted != self.lib_path:
                        raise Error(None, f"this process uses the library "
                                          f"{self.lib_path} already, not "
                                          f"{wanted}")
                return self.lib
            path = find_library(explicit)
            self.lib = load(path)
            self.lib_path = path
            return self.lib

    def engine(self, explicit: Optional[PathArg]) -> ctypes.CDLL:
        with self.lock:
            if self.engine_lib is None:
                path = (self.lib_path if self.lib is not None and explicit is None
                        else find_library(explicit))
                self.engine_lib = load_engine(path)
            return self.engine_lib

    def run(self, function: Callable[[], T]) -> T:
        with self.lock:
            return function()

    # A fork waits for a call in progress to end (the child then finds the
    # library between two calls) and the child starts with the lock free
    # and a diagnostic file of its own.
    def before_fork(self) -> None:
        self.lock.acquire()

    def after_fork_in_parent(self) -> None:
        self.lock.release()

    def after_fork_in_child(self) -> None:
        try:
            self.lock.release()
        except RuntimeError:
            self.lock = threading.RLock()
        self.channel.renew_in_child()


process = _Process()
if hasattr(os, "register_at_fork"):
    os.register_at_fork(before=process.before_fork,
                        after_in_parent=process.after_fork_in_parent,
                        after_in_child=process.after_fork_in_child)
