#!/usr/bin/env bash
# Peak memory of one process signing one large text through the library and
# the reference Engine, both code pages UTF-8, as /usr/bin/time -v reports
# it (maximum resident set size). Each case runs in a fresh process
# (bench_large_input_probe); the peak includes the caller's own text.
#
# Usage: scripts/measure-memory.sh [TEXT_MIB [PKCS7_MIB]]   (default 300 100)
#   WENDREL_BENCH_LIBRARY another build of libwendrelPyx.so to measure.
set -euo pipefail
cd "$(dirname "$0")/.."
text_mib=${1:-300}
pkcs7_mib=${2:-100}

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWENDREL_TESTS=OFF \
  -DWENDREL_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_large_input_probe npki-keygen \
  >/dev/null

keys=$(mktemp -d)
trap 'rm -rf "$keys"' EXIT
"$build/bin/npki-keygen" --out "$keys" --format plain --no-km --bits 2048 \
  >/dev/null

echo "| Operation | Text | Input | Peak (maximum resident set) | Peak / input |"
echo "|---|---|---|---|---|"
for run in "text ascii $text_mib" "text korean $text_mib" \
           "pkcs7 ascii $pkcs7_mib" "pkcs7 korean $pkcs7_mib"; do
  set -- $run
  report=$(/usr/bin/time -v "$build/bin/bench_large_input_probe" "$keys" \
    "$1" "$2" "$3" 2>&1 >/dev/null)
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' <<<"$report")
  name=$([ "$1" = text ] && echo GenerateDigitalSignature ||
         echo GeneratePKCS7Signature)
  awk -v n="$name" -v c="$2" -v mib="$3" -v kib="$peak" 'BEGIN {
    printf "| %s | %s | %d MiB | %.0f MiB | %.2f |\n", n, c, mib, kib / 1024,
      kib / 1024 / mib }'
done
