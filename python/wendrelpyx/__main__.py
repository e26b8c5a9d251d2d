"""python -m wendrelpyx: list the store, sign and verify for quick use.

    python -m wendrelpyx list
    python -m wendrelpyx sign --select 1 --password-file pw --text "계약서"
    python -m wendrelpyx verify --select 1 --signature SIG --text "계약서"

Exit status: 0 done (valid), 1 refused (an invalid signature, a wrong
password, ...), 2 wrong usage.
"""

from __future__ import annotations

import argparse
import getpass
import sys
from typing import Optional, Sequence

from . import _files, store
from .errors import Error, InvalidSignature
from .session import Session


class _Usage(Exception):
    pass


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> None:  # type: ignore[override]
        raise _Usage(message)


def _parser() -> argparse.ArgumentParser:
    parser = _Parser(prog="python -m wendrelpyx",
                     description="Electronic signatures with the user's "
                                 "certificate.")
    commands = parser.add_subparsers(dest="command", required=True)
    listing = commands.add_parser("list", help="the certificates of the store")
    listing.add_argument("--folder", help="list this folder instead")
    for name, text in (("sign", "sign a text with a certificate of the store"),
                       ("verify", "verify a text's signature")):
        command = commands.add_parser(name, help=text)
        command.add_argument("--select", metavar="NAME|SERIAL|N",
                             help="a certificate of the store, as pyx "
                                  "--select chooses")
        data = command.add_mutually_exclusive_group(required=True)
        data.add_argument("--text", help="the text (its UTF-8 bytes)")
        data.add_argument("--in", dest="infile", metavar="FILE",
                          help="the bytes of FILE (\"-\": standard input)")
        command.add_argument("--algorithm", default="SHA256")
    sign = commands.choices["sign"]
    sign.add_argument("--cert", help="the certificate file (with --key)")
    sign.add_argument("--key", help="the private key file")
    sign.add_argument("--password-file", metavar="FILE",
                      help="the key's password in FILE (first line); else "
                           "it is asked for")
    verify = commands.choices["verify"]
    verify.add_argument("--cert", help="the signer's certificate file")
    verify.add_argument("--signature", required=True,
                        help="the Base64 signature")
    return parser


def _data(args: argparse.Namespace) -> bytes:
    if args.text is not None:
        return args.text.encode("utf-8")
    if args.infile == "-":
        return sys.stdin.buffer.read()
    with open(args.infile, "rb") as file:
        return file.read()


def _password(args: argparse.Namespace) -> bytes:
    if args.password_file:
        raw = _files.read_small(args.password_file, "password file")
        line = raw.split(b"\n", 1)[0].rstrip(b"\r")
        if b"\0" in line:
            raise Error(None, "the password file holds a NUL byte")
        return line
    return getpass.getpass("key password: ").encode("utf-8")


def _certificate_paths(args: argparse.Namespace, need_key: bool):
    if args.select is not None:
        if args.cert or getattr(args, "key", None):
            raise _Usage("--select excludes --cert and --key")
        entry = store.select(store.list(), args.select)
        return entry.cert_path, entry.key_path
    if not args.cert or (need_key and not args.key):
        raise _Usage("name the certificate with --select, or --cert"
                     + (" and --key" if need_key else ""))
    return args.cert, getattr(args, "key", None)


def _list(args: argparse.Namespace) -> int:
    entries = store.list(args.folder)
    for number, entry in enumerate(entries, start=1):
        state = " (expired)" if entry.expired else ""
        # Control characters in a name (a folder named "x\n2. CN=...")
        # are shown escaped, never as a line of their own.
        subject = "".join(c if c.isprintable() else f"\\x{ord(c):02x}"
                          for c in entry.subject)
        print(f"{number}. {subject}{state}\n   serial {entry.serial}, valid "
              f"{entry.valid_from:%Y-%m-%d} to {entry.valid_to:%Y-%m-%d}")
    if not entries:
        print("no certificates")
    return 0


def _sign(args: argparse.Namespace) -> int:
    cert, key = _certificate_paths(args, need_key=True)
    data = _data(args)
    password = _password(args)
    with Session() as session:
        session.load(cert, key, password)
        print(session.sign(data, args.algorithm))
    return 0


def _verify(args: argparse.Namespace) -> int:
    cert, _ = _certificate_paths(args, need_key=False)
    data = _data(args)
    with Session() as session:
        session.verify_with(cert, data, args.signature, args.algorithm)
    print("valid")
    return 0


def main(argv: Optional[Sequence[str]] = None) -> int:
    try:
        args = _parser().parse_args(argv)
        run = {"list": _list, "sign": _sign, "verify": _verify}[args.command]
        return run(args)
    except _Usage as exc:
        print(f"python -m wendrelpyx: {exc}", file=sys.stderr)
        return 2
    except InvalidSignature as exc:
        print(f"not valid: {exc}", file=sys.stderr)
        return 1
    except (Error, OSError) as exc:
        print(f"python -m wendrelpyx: {exc}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 1


if __name__ == "__main__":
    sys.exit(main())
