#!/usr/bin/env bash
# pyx.exe under Wine as a Windows user runs it, with the reference Engine
# and Dialog beside wendrelPyx.dll; every output checked by the Linux
# openssl against the files pyx.exe wrote. The key lies in a folder named in
# Hangul. Usage: windows_cli_test.sh WINE_RUN PREFIX BIN_FOLDER
set -uo pipefail
wine_run=$1 prefix=$2 bin=$3
work=$(mktemp -d /tmp/pyx-windows-XXXXXX)
small_mounted=
trap '[ -z "$small_mounted" ] || umount "$work/small"; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Drive Z: is the Linux root.
win() { printf 'Z:%s' "${1//\//\\}"; }
pyx() { "$wine_run" "$prefix" "$bin/pyx.exe" "$@"; }

printf 'pw-4321\n' >"$work/pw"
printf 'wrong\n' >"$work/bad"
keys="$work/인증서"
"$wine_run" "$prefix" "$bin/npki-keygen.exe" --out "$(win "$keys")" \
  --password-file "$(win "$work/pw")" >/dev/null 2>"$work/keygen.err" ||
  { cat "$work/keygen.err"; fail "npki-keygen"; exit 1; }
cert=("--cert" "$(win "$keys/signCert.der")" "--key" "$(win "$keys/signPri.key")")
openssl x509 -inform DER -in "$keys/signCert.der" -pubkey -noout >"$work/pub.pem"
openssl x509 -inform DER -in "$keys-ca/ca.der" -out "$work/ca.pem"

# A signature of exact bytes, Hangul included.
printf '계약서 \xed\x85\x8d contract\r\n' >"$work/data.txt"
pyx sign "${cert[@]}" --password-file "$(win "$work/pw")" \
  --in "$(win "$work/data.txt")" --format raw --out "$(win "$work/data.sig")" \
  >/dev/null || fail "sign exit $?"
openssl dgst -sha256 -verify "$work/pub.pem" -signature "$work/data.sig" \
  "$work/data.txt" >/dev/null || fail "openssl dgst -verify of pyx.exe sign"

# The password on standard input (--password-fd 0), the signature in Base64
# on standard output.
sig=$(pyx sign "${cert[@]}" --password-fd 0 --text "hello" <"$work/pw") ||
  fail "sign --password-fd 0"
printf '%s' "$sig" | base64 -d >"$work/hello.sig"
printf 'hello' >"$work/hello.txt"
openssl dgst -sha256 -verify "$work/pub.pem" -signature "$work/hello.sig" \
  "$work/hello.txt" >/dev/null || fail "openssl dgst -verify of the Base64 signature"

# PKCS #7 signed data, chain to the test CA.
pyx pkcs7-sign "${cert[@]}" --password-file "$(win "$work/pw")" \
  --in "$(win "$work/data.txt")" --format pem --out "$(win "$work/data.p7")" \
  >/dev/null || fail "pkcs7-sign exit $?"
openssl cms -verify -inform PEM -in "$work/data.p7" -CAfile "$work/ca.pem" \
  -purpose any -out "$work/data.out" 2>/dev/null || fail "openssl cms -verify"
cmp -s "$work/data.txt" "$work/data.out" || fail "signed content differs"

# ARIA-128-CBC against openssl enc.
key=00112233445566778899aabbccddeeff iv=0f0e0d0c0b0a09080706050403020100
printf '%s\n' "$key" >"$work/key.hex"
pyx encrypt --algorithm ARIA-128-CBC --key-file "$(win "$work/key.hex")" \
  --iv "$iv" --in "$(win "$work/data.txt")" --out "$(win "$work/data.enc")" \
  >/dev/null || fail "encrypt exit $?"
openssl enc -aria-128-cbc -K "$key" -iv "$iv" -in "$work/data.txt" \
  -out "$work/openssl.enc" || fail "openssl enc"
cmp -s "$work/data.enc" "$work/openssl.enc" || fail "ARIA-128-CBC differs from openssl enc"
# SEED lives in OpenSSL's legacy module, which the Engine loads from its own
# folder.
pyx encrypt --algorithm SEED-CBC --key-file "$(win "$work/key.hex")" \
  --iv "$iv" --in "$(win "$work/data.txt")" --out "$(win "$work/seed.enc")" \
  >/dev/null || fail "SEED-CBC encrypt exit $?"
openssl enc -seed-cbc -provider legacy -provider default -K "$key" -iv "$iv" \
  -in "$work/data.txt" -out "$work/openssl-seed.enc" || fail "openssl enc -seed-cbc"
cmp -s "$work/seed.enc" "$work/openssl-seed.enc" || fail "SEED-CBC differs from openssl enc"

# A wrong password: exit 1, the library's code and the Engine's reason on
# standard error, nothing of the library's diagnostic lines on standard
# output.
pyx load "${cert[@]}" --password-file "$(win "$work/bad")" \
  >"$work/load.out" 2>"$work/load.err"
status=$?
[ "$status" = 1 ] || fail "wrong password: exit $status"
grep -q '2006' "$work/load.err" &&
  grep -q 'the password does not decrypt the private key (Engine error 368771588)' \
    "$work/load.err" || { cat "$work/load.err"; fail "wrong password: no reason"; }
[ ! -s "$work/load.out" ] || { cat "$work/load.out"; fail "wrong password: standard output not empty"; }

# Keys, certificates and password files are read only when they are regular
# files of at most 1 MiB: a device, a FIFO, a folder or a larger file fails
# at once with exit 3 and the reason.
mkfifo "$work/fifo"
head -c 1048577 /dev/zero >"$work/big.der"
key=$(win "$keys/signPri.key") crt=$(win "$keys/signCert.der") pwf=$(win "$work/pw")
check_refused() { # name, expected reason, pyx arguments...
  local name=$1 reason=$2
  shift 2
  timeout 60 "$wine_run" "$prefix" "$bin/pyx.exe" "$@" >"$work/refused.out" 2>"$work/refused.err"
  local status=$?
  [ "$status" = 3 ] || fail "$name: exit $status"
  grep -qF "$reason" "$work/refused.err" || { cat "$work/refused.err"; fail "$name: no reason"; }
}
check_refused "key from NUL" "cannot read NUL: it is not a regular file" \
  load --cert "$crt" --key NUL --password-file "$pwf"
check_refused "certificate from /dev/zero" 'cannot read Z:\dev\zero: it is not a regular file' \
  load --cert 'Z:\dev\zero' --key "$key" --password-file "$pwf"
check_refused "key from a FIFO" "cannot read $(win "$work/fifo"): it is not a regular file" \
  load --cert "$crt" --key "$(win "$work/fifo")" --password-file "$pwf"
check_refused "key is a folder" "cannot read $(win "$work"): it is a folder" \
  load --cert "$crt" --key "$(win "$work")" --password-file "$pwf"
check_refused "certificate over 1 MiB" "cannot read $(win "$work/big.der"): it is larger than 1 MiB" \
  load --cert "$(win "$work/big.der")" --key "$key" --password-file "$pwf"
check_refused "password file from a FIFO" "cannot read $(win "$work/fifo"): it is not a regular file" \
  load --cert "$crt" --key "$key" --password-file "$(win "$work/fifo")"
# The library reads a password up to a NUL: the rest would not count.
printf 'pw-4321\0anything\n' >"$work/pw-nul"
check_refused "password with a NUL" "the password holds a NUL byte" \
  load --cert "$crt" --key "$key" --password-file "$(win "$work/pw-nul")"

# Output files: replaced whole, a folder refused, nothing left beside them;
# a result that cannot reach standard output exits 3.
mkdir "$work/out"
printf 'old\n' >"$work/out/result.bin"
pyx encrypt --algorithm ARIA-128-CBC --key-file "$(win "$work/key.hex")" \
  --iv "$iv" --in "$(win "$work/data.txt")" --out "$(win "$work/out/result.bin")" \
  >/dev/null || fail "encrypt over an existing file: exit $?"
cmp -s "$work/out/result.bin" "$work/openssl.enc" || fail "the existing file was not replaced"
check_refused "output to a folder" "it is a folder" \
  encrypt --algorithm ARIA-128-CBC --key-file "$(win "$work/key.hex")" \
  --iv "$iv" --text x --out "$(win "$work/out")"
for args in "--help" "encrypt --algorithm ARIA-128-CBC --key-file $(win "$work/key.hex") --iv $iv --text x --hex" \
  "load ${cert[*]} --password-file $pwf"; do
  # shellcheck disable=SC2086
  "$wine_run" "$prefix" "$bin/pyx.exe" $args >/dev/full 2>"$work/full.err"
  status=$?
  [ "$status" = 3 ] || fail "pyx.exe $args >/dev/full: exit $status"
  grep -q "cannot write to standard output" "$work/full.err" || { cat "$work/full.err"; fail "/dev/full: no reason"; }
done
# A full file system (a small tmpfs, when this runs as root): the old file
# stays, nothing is left beside it.
mkdir "$work/small"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=64k tmpfs "$work/small" 2>/dev/null; then
  small_mounted=1
  printf 'old\n' >"$work/small/result.bin"
  head -c 300000 /dev/urandom >"$work/large.bin"
  check_refused "a full file system" "cannot write" \
    encrypt --algorithm ARIA-128-CBC --key-file "$(win "$work/key.hex")" \
    --iv "$iv" --in "$(win "$work/large.bin")" --out "$(win "$work/small/result.bin")"
  [ "$(cat "$work/small/result.bin")" = old ] || fail "a full file system: the old file changed"
  [ "$(ls "$work/small")" = result.bin ] || fail "a full file system: left behind: $(ls "$work/small")"
  umount "$work/small" && small_mounted=
else
  echo "note: no small file system to fill (needs root)"
fi
[ -z "$(ls "$work/out" | grep -v '^result.bin$')" ] || fail "left behind: $(ls "$work/out")"

# A reason only the library's lines carry (1407 has no last-failure entry to
# fall back on): the lines reach pyx.exe's private file by its handle.
pyx validate "${cert[@]}" --password-file "$(win "$work/pw")" \
  >"$work/validate.out" 2>"$work/validate.err"
status=$?
[ "$status" = 1 ] || fail "validate: exit $status"
grep -q ': 1407 .*reason: no trusted root certificate' <(tr -d '\n' <"$work/validate.err") ||
  { cat "$work/validate.err"; fail "validate: no reason from the library's lines"; }
[ ! -s "$work/validate.out" ] || { cat "$work/validate.out"; fail "validate: standard output not empty"; }

# The Dialog's console front, asked for, without a console: cancelled at
# once, the library's 2001.
TAVLO_DIALOG_FRONT=console timeout 60 "$wine_run" "$prefix" "$bin/pyx.exe" load --dialog --json \
  </dev/null >"$work/dialog.out" 2>/dev/null
status=$?
[ "$status" = 1 ] || fail "dialog without a console: exit $status"
grep -q '"code":2001' "$work/dialog.out" || { cat "$work/dialog.out"; fail "dialog: no 2001"; }

# The password typed at the console, without echo.
python3 "$(dirname "$0")/windows_console_password.py" "$wine_run" "$prefix" \
  "$bin" "$keys" || fail "the console password prompt"

# The library's lines went to a file that is gone with the process.
left=$(find "$prefix/drive_c/users" -iname 'pyx*.tmp' 2>/dev/null | head -n1)
[ -z "$left" ] || fail "a temporary file stayed behind: $left"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "pyx.exe: every check passed"
