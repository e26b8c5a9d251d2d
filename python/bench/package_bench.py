"""The package's own cost, measured against its floor in the same run.

Per call: ``Session.sign`` and ``Session.verify`` of 1 KiB against the bare
ctypes call of the same export (GenerateDigitalSignature,
VerifyDigitalSignature) through the same loaded library, in one
interpreter, in interleaved rounds; each figure is the fastest round.

Against a peer: ``Session.sign`` and ``Session.verify`` of 1 KiB against
python3-cryptography's own RSA calls (PKCS #1 v1.5, SHA-256) with the same
key, in the same interpreter: what a Python package that signs through that
binding pays per call before its own frame. The package's signature is
checked before it is returned, so cryptography's signature followed by its
check is timed too, to show what that check costs.

Streaming: ``Session.encrypt_file`` of a large file (SEED-CBC and
ARIA-128-CBC), each run in a process of its own, against ``openssl enc`` over
the same file: the whole process's wall time and peak memory.

    python3 python/bench/package_bench.py --library build/lib \\
        --keygen build/bin/npki-keygen [--results rows.md]

With --results, the figures are appended as rows of bench/RESULTS.md's
table (| Figure | Measured | Target | Ratio | Met |).
"""

from __future__ import annotations

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
PACKAGE_ROOT = HERE.parent

# The package may cost a tenth of the bare call at most: its frame (the
# arguments' checks, the lock, one look at the diagnostic channel) is a few
# microseconds, and an RSA-2048 verification about twenty.
CALL_TARGET = 0.9
# Against python3-cryptography's call on the same key: no slower per call.
PEER_TARGET = 1.0
# Whole processes: the time of openssl enc over the same file, with a fifth
# more allowed; memory bounded whatever the size.
STREAM_TIME_TARGET = 1 / 1.2
STREAM_MEMORY_LIMIT_MIB = 64

PASSWORD = "bench password 1234"


def microseconds(seconds: float) -> str:
    us = seconds * 1e6
    return f"{us:.3g} µs" if us < 1000 else f"{us / 1000:.3g} ms"


def row(figure: str, measured: str, target: str, ratio: float,
        met: bool) -> str:
    return (f"| {figure} | {measured} | {target} | {ratio:.3g} | "
            f"{'yes' if met else '**no**'} |")


def make_key(keygen: Path, folder: Path, key_format: str = "seed-pbe"
             ) -> tuple[Path, Path]:
    secret = folder / "password"
    secret.write_text(PASSWORD + "\n", encoding="utf-8")
    out = folder / f"user-{key_format}"
    subprocess.run([str(keygen), "--out", str(out), "--format", key_format,
                    "--password-file", str(secret)], check=True,
                   capture_output=True)
    return out / "signCert.der", out / "signPri.key"


def fastest(cases: dict, rounds: int) -> dict:
    """The fastest per-call time of each case over interleaved rounds
    (after a warm-up of a tenth of a round): {name: (function, calls)}."""
    best = {name: float("inf") for name in cases}
    for function, calls in cases.values():
        for _ in range(calls // 10):
            function()
    for _ in range(rounds):
        order = list(cases)
        random.shuffle(order)
        for name in order:
            function, calls = cases[name]
            start = time.perf_counter()
            for _ in range(calls):
                function()
            best[name] = min(best[name],
                             (time.perf_counter() - start) / calls)
    return best


def per_call(library: Path, cert: Path, key: Path, rounds: int) -> list[str]:
    import ctypes

    import wendrelpyx

    data = os.urandom(1024).replace(b"\0", b"\1")
    rows = []
    with wendrelpyx.Session(library) as session:
        session.load(cert, key, PASSWORD)
        lib = session._lib  # the very functions the package calls
        signature = session.sign(data)
        encoded = signature.encode("ascii")
        generate, verify, free = (lib.GenerateDigitalSignature,
                                  lib.VerifyDigitalSignature, lib.MEMFree)
        string_at = ctypes.string_at

        def bare_sign() -> None:
            pointer = generate(b"SHA256", data)
            string_at(pointer)
            free(pointer)

        def bare_verify() -> None:
            if verify(b"SHA256", data, encoded) != 0:
                raise RuntimeError("the bare verification failed")

        def package_sign() -> None:
            session.sign(data)

        def package_verify() -> None:
            session.verify(data, signature)

        cases = {
            ("sign", "package"): (package_sign, 100),
            ("sign", "bare"): (bare_sign, 100),
            ("verify", "package"): (package_verify, 1000),
            ("verify", "bare"): (bare_verify, 1000),
        }
        best = fastest(cases, rounds)
    for operation, export in (("sign", "GenerateDigitalSignature"),
                              ("verify", "VerifyDigitalSignature")):
        package, bare = best[(operation, "package")], best[(operation, "bare")]
        ratio = bare / package
        rows.append(row(
            f"wendrelpyx Session.{operation}, 1 KiB, RSA-2048 SHA-256, "
            f"reference Engine, against the bare ctypes call of {export}",
            f"package {microseconds(package)} per call; bare "
            f"{microseconds(bare)} per call (the package's own "
            f"{microseconds(max(package - bare, 0.0))})",
            f"≥ {CALL_TARGET} × the bare call's rate", ratio,
            ratio >= CALL_TARGET))
    return rows


def against_peer(library: Path, cert: Path, key: Path, rounds: int
                 ) -> list[str]:
    """Session.sign and Session.verify against python3-cryptography's calls
    with the same key and certificate (a PBES2 key, which both read)."""
    import base64

    import wendrelpyx
    try:
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.hazmat.primitives.asymmetric import padding
    except ImportError as error:
        return ["| wendrelpyx Session.sign and Session.verify against "
                f"python3-cryptography (all figures) | did not run: {error} | "
                f"≥ {PEER_TARGET} × its rate | — | **no** |"]

    data = os.urandom(1024).replace(b"\0", b"\1")
    private = serialization.load_der_private_key(key.read_bytes(),
                                                 PASSWORD.encode())
    public = x509.load_der_x509_certificate(cert.read_bytes()).public_key()
    pkcs1, sha256 = padding.PKCS1v15(), hashes.SHA256()
    with wendrelpyx.Session(library) as session:
        session.load(cert, key, PASSWORD)
        signature = session.sign(data)
        raw = base64.b64decode(signature)
        # The same key on both sides: each checks the other's signature,
        # and PKCS #1 v1.5 signatures of the same data are the same bytes.
        public.verify(raw, data, pkcs1, sha256)
        if private.sign(data, pkcs1, sha256) != raw:
            raise RuntimeError("the two signatures of the same data differ")

        def peer_sign_checked() -> None:
            public.verify(private.sign(data, pkcs1, sha256), data, pkcs1,
                          sha256)

        cases = {
            ("sign", "package"): (lambda: session.sign(data), 100),
            ("sign", "peer"): (lambda: private.sign(data, pkcs1, sha256), 100),
            ("sign", "peer checked"): (peer_sign_checked, 100),
            ("verify", "package"): (lambda: session.verify(data, signature),
                                    1000),
            ("verify", "peer"): (lambda: public.verify(raw, data, pkcs1,
                                                       sha256), 1000),
        }
        best = fastest(cases, rounds)
    rows = []
    for operation in ("sign", "verify"):
        package, peer = best[(operation, "package")], best[(operation, "peer")]
        ratio = peer / package
        measured = (f"package {microseconds(package)} per call; "
                    f"cryptography {microseconds(peer)} per call "
                    f"({package / peer:.2f} × its time)")
        if operation == "sign":
            checked = best[("sign", "peer checked")]
            measured += (f"; cryptography's signature and its check "
                         f"{microseconds(checked)} per call "
                         f"({package / checked:.2f} × its time)")
        rows.append(row(
            f"wendrelpyx Session.{operation}, 1 KiB, RSA-2048 SHA-256, "
            f"reference Engine, against python3-cryptography's {operation} "
            "with the same key in the same interpreter (in the place of "
            "PyPinkSign, which cannot be installed here)",
            measured, f"≥ {PEER_TARGET} × its rate (no slower per call)",
            ratio, ratio >= PEER_TARGET))
    return rows


CHILD = """
import sys
sys.path.insert(0, sys.argv[1])
import wendrelpyx

def peak():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0

with wendrelpyx.Session(sys.argv[2]) as s:
    before = peak()
    s.encrypt_file(sys.argv[3], bytes(16), bytes(16), sys.argv[4], sys.argv[5])
print(before, peak())
"""


def high_water(pid: int) -> float:
    """The peak resident memory (MiB) of a running process so far."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def run_measured(args: list[str]) -> tuple[float, float, str]:
    """Wall time, peak resident memory (MiB) and output of a whole process.
    The peak is read from the process while it runs (the kernel's own
    figure for a child counts the parent's memory at the fork): what a
    process reports at its end is exact, this a close floor."""
    start = time.perf_counter()
    process = subprocess.Popen(args, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    peak = 0.0
    while process.poll() is None:
        peak = max(peak, high_water(process.pid))
        time.sleep(0.005)
    elapsed = time.perf_counter() - start
    out, error = process.communicate()
    if process.returncode != 0:
        raise RuntimeError(f"{args[0]} failed: "
                           f"{error.decode(errors='replace')}")
    return elapsed, peak, out.decode()


def streaming(library: Path, folder: Path, mib: int, rounds: int
              ) -> list[str]:
    source = folder / "stream.bin"
    with open(source, "wb") as out:
        block = os.urandom(1 << 20)
        for _ in range(mib):
            out.write(block)
    target = folder / "stream.enc"
    rows = []
    for cipher, name in (("SEED-CBC", "seed-cbc"),
                         ("ARIA-128-CBC", "aria-128-cbc")):
        package_args = [sys.executable, "-c", CHILD, str(PACKAGE_ROOT),
                        str(library), cipher, str(source), str(target)]
        openssl_args = ["openssl", "enc", f"-{name}", "-provider", "legacy",
                        "-provider", "default", "-K", "00" * 16, "-iv",
                        "00" * 16, "-in", str(source), "-out", str(target)]
        best = {"package": float("inf"), "openssl": float("inf")}
        peak = {"package": 0.0, "openssl": 0.0}
        before = 0.0
        for _ in range(rounds):
            order = [("package", package_args), ("openssl", openssl_args)]
            random.shuffle(order)
            for who, args in order:
                # Each run writes a new file, as in bench/large_inputs.sh:
                # openssl would truncate an existing one and reuse its pages,
                # where the package writes a new file beside it.
                target.unlink(missing_ok=True)
                elapsed, rss, out = run_measured(args)
                best[who] = min(best[who], elapsed)
                if who == "package":
                    start_mib, end_mib = map(float, out.split())
                    before = max(before, start_mib)
                    rss = max(rss, end_mib)
                peak[who] = max(peak[who], rss)
        ratio = best["openssl"] / best["package"]
        rows.append(row(
            f"wendrelpyx Session.encrypt_file {cipher}, {mib} MiB file, whole "
            "process, against openssl enc",
            f"package {best['package']:.3g} s; openssl {best['openssl']:.3g} "
            f"s (peak {peak['openssl']:.1f} MiB)",
            "≥ 1/1.2 × openssl's rate", ratio, ratio >= STREAM_TIME_TARGET))
        memory = peak["package"] / STREAM_MEMORY_LIMIT_MIB
        rows.append(row(
            f"Peak memory of a process running wendrelpyx "
            f"Session.encrypt_file {cipher} of {mib} MiB",
            f"{peak['package']:.1f} MiB peak ({before:.1f} MiB before the "
            "call: the interpreter, the library and the Engine)",
            f"≤ {STREAM_MEMORY_LIMIT_MIB} MiB", memory, memory <= 1))
    source.unlink()
    target.unlink(missing_ok=True)
    return rows


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--library", required=True, type=Path,
                        help="libwendrelPyx.so or its folder")
    parser.add_argument("--keygen", required=True, type=Path,
                        help="the npki-keygen tool")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--stream-mib", type=int, default=256)
    parser.add_argument("--stream-rounds", type=int, default=3)
    parser.add_argument("--results", type=Path,
                        help="append the rows to this file")
    args = parser.parse_args()
    sys.path.insert(0, str(PACKAGE_ROOT))
    os.environ.pop("WENDRELPYX_DIAGNOSTICS", None)
    folder = Path(tempfile.mkdtemp(prefix="wendrelpyx-bench-"))
    try:
        cert, key = make_key(args.keygen, folder)
        rows = per_call(args.library, cert, key, args.rounds)
        rows += against_peer(args.library,
                             *make_key(args.keygen, folder, "pbes2-aes"),
                             args.rounds)
        if args.stream_mib > 0:
            rows += streaming(args.library, folder, args.stream_mib,
                              args.stream_rounds)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    text = "\n".join(rows) + "\n"
    sys.stdout.write(text)
    if args.results is not None:
        with open(args.results, "a", encoding="utf-8") as out:
            out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
