"""A Python host that signs through ctypes and ends with the interpreter,
without Destroy and with the certificate loaded.

Usage: exit_host.py MODE LIBRARY CERT_FILE KEY_FILE PASSWORD_FILE
MODE: "end" lets the script run out; "sys-exit" raises SystemExit.
"""
import ctypes
import sys


def first_line(path):
    with open(path, "rb") as f:
        return f.read().splitlines()[0]


def main():
    mode, library_path, cert, key, password = sys.argv[1:6]
    lib = ctypes.CDLL(library_path)
    lib.Initialize.restype = ctypes.c_uint32
    lib.LoadUserKeyCert.restype = ctypes.c_void_p
    lib.GenerateDigitalSignature.restype = ctypes.c_void_p
    lib.MEMFree.argtypes = [ctypes.c_void_p]
    if lib.Initialize() != 0:
        sys.stderr.write("Initialize: %d\n" % lib.GetLastErrorCode())
        return 1
    lib.SetCharset(b"UTF-8", b"UTF-8")
    cert_id = lib.LoadUserKeyCert(first_line(cert), first_line(key), b"", b"",
                                  first_line(password))
    if not cert_id:
        sys.stderr.write("LoadUserKeyCert: %d\n" % lib.GetLastErrorCode())
        return 1
    signature = lib.GenerateDigitalSignature(b"SHA256", b"exit test")
    if not signature:
        sys.stderr.write("GenerateDigitalSignature: %d\n"
                         % lib.GetLastErrorCode())
        return 1
    sys.stdout.write(ctypes.string_at(signature).decode("ascii") + "\n")
    lib.MEMFree(signature)
    lib.MEMFree(cert_id)
    if mode == "sys-exit":
        sys.exit(0)
    return 0


if __name__ == "__main__":
    status = main()
    if status:
        sys.exit(status)
