#!/usr/bin/env bash
# Whole processes on large texts, side by side with openssl on the same
# file in the same run: `pyx sign --in` against `openssl dgst -sign`, and
# `pyx pkcs7-sign --der` against `openssl cms -sign -nodetach -binary
# -outform DER`. Rounds are interleaved; each figure is the fastest wall
# time and the smallest peak (maximum resident set, /usr/bin/time -v) of
# its rounds. Each round also checks the bytes: a text signature is
# byte-identical with openssl's, signed data verifies with
# `openssl cms -verify` and gives back the file. Appends table rows to
# ROWS_FILE (the format of scripts/bench.sh).
#
# Usage: bench/large_inputs.sh BUILD_DIR ROWS_FILE
#   WENDREL_BENCH_TEXT_MIB (default "256 1024") sizes of the signed texts;
#   WENDREL_BENCH_PKCS7_MIB (default 1024) size of the text put in signed
#   data; WENDREL_BENCH_CIPHER_MIB (default "256 1024") sizes of the
#   encrypted files; WENDREL_BENCH_LARGE_ROUNDS (default 3) rounds of each.
set -euo pipefail
build=$1
rows=$2
text_sizes=${WENDREL_BENCH_TEXT_MIB:-256 1024}
pkcs7_sizes=${WENDREL_BENCH_PKCS7_MIB:-1024}
rounds=${WENDREL_BENCH_LARGE_ROUNDS:-3}
pyx=$build/bin/pyx

work=$(mktemp -d "${TMPDIR:-/tmp}/wendrel-large.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bin/npki-keygen" --out "$work" --format plain --no-km --bits 2048 \
  >/dev/null
openssl pkey -inform DER -in "$work/signPri.key" -out "$work/key.pem"
openssl x509 -inform DER -in "$work/signCert.der" -out "$work/cert.pem"
# The plain key takes no password; pyx still wants one from somewhere.
echo unused >"$work/password"
pyx_key=(--cert "$work/signCert.der" --key "$work/signPri.key"
         --password-file "$work/password")

# Printable text (Base64 lines of random bytes), exactly MIB MiB.
make_text() {
  local mib=$1 file=$2
  head -c $((mib * 3 << 18)) /dev/urandom | base64 -w 76 >"$file"
  truncate -s $((mib << 20)) "$file"
}

# Runs a command under /usr/bin/time; prints "SECONDS KIB" (the wall time
# taken around it in nanoseconds, as time's own is in hundredths).
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -o "$work/time" -f '%M' "$@" >/dev/null 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; return 1; }
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v kib="$(tail -n 1 "$work/time")" \
    'BEGIN { printf "%.4f %d\n", ns / 1e9, kib }'
}

# Keeps the smallest of each column over the rounds: "best_s best_kib".
keep_best() {
  awk -v cur="$1" -v new="$2" 'BEGIN {
    if (cur == "") { print new; exit }
    split(cur, c, " "); split(new, n, " ")
    printf "%s %s\n", (n[1] < c[1] ? n[1] : c[1]), (n[2] < c[2] ? n[2] : c[2])
  }'
}

# One table row: figure, the two measurements, what is compared (time or
# memory) and the limit on pyx's figure over openssl's.
row() {
  local figure=$1 ours=$2 theirs=$3 what=$4 limit=$5 check=$6
  awk -v f="$figure" -v o="$ours" -v t="$theirs" -v w="$what" -v l="$limit" \
      -v c="$check" 'BEGIN {
    split(o, a, " "); split(t, b, " ")
    r = (w == "time") ? a[1] / b[1] : a[2] / b[2]
    m = (r / l <= 1 && c == "ok") ? "yes" : "**no**"
    note = (c == "ok") ? "" : "; " c
    printf "| %s | pyx %.3g s, %.0f MiB; openssl %.3g s, %.0f MiB (%.2f × its %s%s) | ≤ %s × openssl'"'"'s %s | %.3g | %s |\n",
      f, a[1], a[2] / 1024, b[1], b[2] / 1024, r, (w == "time" ? "time" : "peak"),
      note, l, (w == "time" ? "time" : "peak memory"), r / l, m
  }' >>"$rows"
}

for mib in $text_sizes; do
  text=$work/text
  make_text "$mib" "$text"
  ours="" theirs="" check=ok
  for ((i = 0; i < rounds; i++)); do
    ours=$(keep_best "$ours" "$(measure "$pyx" sign "${pyx_key[@]}" \
      --in "$text" --format raw --out "$work/pyx.sig")")
    theirs=$(keep_best "$theirs" "$(measure openssl dgst -sha256 -sign \
      "$work/key.pem" -out "$work/openssl.sig" "$text")")
    cmp -s "$work/pyx.sig" "$work/openssl.sig" ||
      check="the signatures differ"
  done
  row "Whole process \`pyx sign --in\` of a $mib MiB text against \`openssl dgst -sha256 -sign\` on the same file, PKCS #1 signatures byte-identical" \
    "$ours" "$theirs" time 1.3 "$check"
  rm -f "$text"
done

for mib in $pkcs7_sizes; do
  text=$work/text
  make_text "$mib" "$text"
  ours="" theirs="" check=ok
  for ((i = 0; i < rounds; i++)); do
    ours=$(keep_best "$ours" "$(measure "$pyx" pkcs7-sign "${pyx_key[@]}" \
      --in "$text" --der --out "$work/pyx.p7")")
    theirs=$(keep_best "$theirs" "$(measure openssl cms -sign -nodetach \
      -binary -signer "$work/cert.pem" -inkey "$work/key.pem" -in "$text" \
      -outform DER -out "$work/openssl.p7")")
    if ! openssl cms -verify -noverify -binary -inform DER \
         -in "$work/pyx.p7" -out "$work/content" 2>/dev/null ||
       ! cmp -s "$work/content" "$text"; then
      check="the signed data does not verify or lost its content"
    fi
    rm -f "$work/content" "$work/pyx.p7" "$work/openssl.p7"
  done
  figure="Whole process \`pyx pkcs7-sign --der\` of a $mib MiB text against \`openssl cms -sign -nodetach -binary -outform DER\`, verified by \`openssl cms -verify\`"
  row "$figure, time" "$ours" "$theirs" time 1.5 "$check"
  row "$figure, peak memory" "$ours" "$theirs" memory 1.5 "$check"
  rm -f "$text"
done

# Symmetric ciphers of large files: pyx streams them through the library in
# pieces, against `openssl enc` on the same file, the bytes compared; and
# pyx's peak memory against a fixed limit. Each run writes a file that does
# not exist yet: openssl truncates an existing output and reuses its pages at
# once, while pyx writes a new file beside it and replaces the old one only
# when the new one is whole, so over an existing output pyx alone would pay
# for a second file's worth of fresh page cache.
cipher_sizes=${WENDREL_BENCH_CIPHER_MIB:-256 1024}
printf '00112233445566778899aabbccddeeff' >"$work/key16"
iv=0f0e0d0c0b0a09080706050403020100
for mib in $cipher_sizes; do
  data=$work/data
  head -c $((mib << 20)) /dev/urandom >"$data"
  for cipher in SEED-CBC ARIA-128-CBC; do
    lower=$(printf '%s' "$cipher" | tr 'A-Z' 'a-z')
    ours="" theirs="" check=ok
    for ((i = 0; i < rounds; i++)); do
      rm -f "$work/pyx.enc" "$work/openssl.enc"
      ours=$(keep_best "$ours" "$(measure "$pyx" encrypt --algorithm "$cipher" \
        --key-file "$work/key16" --iv "$iv" --in "$data" --out "$work/pyx.enc")")
      theirs=$(keep_best "$theirs" "$(measure openssl enc "-$lower" \
        -provider legacy -provider default -K "$(cat "$work/key16")" -iv "$iv" \
        -in "$data" -out "$work/openssl.enc")")
      cmp -s "$work/pyx.enc" "$work/openssl.enc" || check="the bytes differ"
    done
    row "Whole process \`pyx encrypt --algorithm $cipher\` of a $mib MiB file against \`openssl enc -$lower\`, ciphertexts byte-identical" \
      "$ours" "$theirs" time 1.2 "$check"
    awk -v f="Peak memory of \`pyx encrypt --algorithm $cipher\` of a $mib MiB file" \
        -v o="$ours" -v c="$check" 'BEGIN {
      split(o, a, " "); r = a[2] / 1024 / 64
      printf "| %s | %.1f MiB | ≤ 64 MiB | %.3g | %s |\n", f, a[2] / 1024, r,
        (r <= 1 && c == "ok") ? "yes" : "**no**"
    }' >>"$rows"
    rm -f "$work/pyx.enc" "$work/openssl.enc"
  done
  rm -f "$data"
done

# Start-up with the key check: a whole `pyx sign` of 100 bytes with an
# encrypted PKCS #8 (PBES2) key against `openssl dgst -sign` with the same
# key file. Both take a few milliseconds, so each run is timed by the shell
# itself: a wrapper process (time, date) would add its own start-up, about a
# millisecond, to both sides and pull the ratio towards 1. The figures are
# the medians of 41 interleaved runs; the peaks come from one run of each
# under /usr/bin/time.
wall_us() {
  local start=${EPOCHREALTIME/[^0-9]/}
  "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
  echo $((${EPOCHREALTIME/[^0-9]/} - start))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf 'start-up password\n' >"$work/enc-password"
"$build/bin/npki-keygen" --out "$work/enc" --format pbes2-aes --no-km \
  --bits 2048 --password-file "$work/enc-password" >/dev/null
head -c 100 /dev/urandom | base64 -w 0 | head -c 100 >"$work/small"
pyx_start=("$pyx" sign --cert "$work/enc/signCert.der"
  --key "$work/enc/signPri.key" --password-file "$work/enc-password"
  --in "$work/small" --format raw --out "$work/pyx.sig")
openssl_start=(openssl dgst -sha256 -sign "$work/enc/signPri.key" -keyform DER
  -passin file:"$work/enc-password" -out "$work/openssl.sig" "$work/small")
check=ok
: >"$work/ours.us"
: >"$work/theirs.us"
for ((i = 0; i < 41; i++)); do
  wall_us "${pyx_start[@]}" >>"$work/ours.us"
  wall_us "${openssl_start[@]}" >>"$work/theirs.us"
  cmp -s "$work/pyx.sig" "$work/openssl.sig" || check="the signatures differ"
done
ours="$(median <"$work/ours.us" | awk '{ printf "%.6f", $1 / 1e6 }') $(measure "${pyx_start[@]}" | cut -d' ' -f2)"
theirs="$(median <"$work/theirs.us" | awk '{ printf "%.6f", $1 / 1e6 }') $(measure "${openssl_start[@]}" | cut -d' ' -f2)"
row "Whole process \`pyx sign\` of 100 bytes with an encrypted PKCS #8 (PBES2) key, the key checked at load and the signature checked before it is returned, against \`openssl dgst -sha256 -sign\` with the same key file" \
  "$ours" "$theirs" time 1.3 "$check"
