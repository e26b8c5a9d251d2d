#!/usr/bin/env bash
# Builds the benchmarks (Release) in build-bench/, runs them all and writes
# bench/RESULTS.md: every figure with its target, the ratio measured in the
# same run and whether the target is met. Each binary's full output is kept
# in build-bench/bench-<name>.log.
#
# Usage: scripts/bench.sh
#   WENDREL_BENCH_REPETITIONS (default 5) repetitions of every benchmark;
#   WENDREL_BENCH_FILE_MIB (default 1024) size of the signed file;
#   WENDREL_BENCH_LIBRARY another build of libwendrelPyx.so to measure;
#   bench/large_inputs.sh names the sizes of its whole-process rows.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

build=build-bench
repetitions=${WENDREL_BENCH_REPETITIONS:-5}
benches=(bench_overhead bench_signature bench_symmetric bench_encoding
         bench_validation bench_file)
# Two jobs at most: the machine is shared, and so are its caches.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 2 ] && jobs=2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWENDREL_TESTS=OFF \
  -DWENDREL_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs" --target "${benches[@]}" bench_file_probe \
  bench_symmetric_probe pyx npki-keygen qor_engine tavlo_dialog

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
failed=0
for bench in "${benches[@]}"; do
  echo "bench: $bench"
  "$build/bin/$bench" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true \
    --wendrel_results="$rows" >"$build/$bench.log" 2>&1 || {
      # A binary that cannot run is a missed row, not a missing one.
      tail -n 20 "$build/$bench.log" >&2
      echo "bench: $bench failed" >&2
      reason=$(grep -m1 'setup failed' "$build/$bench.log" | tr '|' '/' || true)
      echo "| $bench (all figures) | did not run: ${reason:-see $build/$bench.log} | its own | — | **no** |" >>"$rows"
      failed=1
    }
done

echo "bench: whole processes on large texts (pyx against openssl)"
bench/large_inputs.sh "$build" "$rows" || {
  echo "| Whole processes on large texts (all figures) | did not run | its own | — | **no** |" >>"$rows"
  failed=1
}

cpu=$(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //' || true)
# How busy the host was: the start of a small process (`openssl version`,
# median of 21), which a contended host slows several times over; the
# whole-process rows rest on it.
start_us=$(for ((i = 0; i < 21; i++)); do
  s=${EPOCHREALTIME/[^0-9]/}; openssl version >/dev/null
  echo $((${EPOCHREALTIME/[^0-9]/} - s))
done | sort -n | sed -n 11p)
{
  echo "# Benchmark results"
  echo
  echo "Written by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), commit"
  echo "$(git rev-parse --short HEAD 2>/dev/null || echo unknown), Release build, on"
  echo "${cpu:-an unknown CPU} ($(nproc) cores as seen, load average"
  echo "$(cut -d' ' -f1-3 /proc/loadavg) at the end; a start of \`openssl version\`"
  echo "took $(awk -v us="$start_us" 'BEGIN { printf "%.1f", us / 1000 }') ms)."
  echo
  echo "Each figure compares two timings of the same run (the library and its"
  echo "reference: raw OpenSSL, raw iconv, a store kept in memory, or a fixed"
  echo "limit), each the fastest wall-clock time of $repetitions repetitions run in random"
  echo "interleaving. A rate ratio is the reference's time over the library's (1 ="
  echo "as fast as the reference); a limit ratio is the measured value over the"
  echo "limit (below 1 = under it). \"Instant Engine\" is a stand-in that answers"
  echo "at once, so that only the library's own cost is measured. A figure whose"
  echo "benchmark failed or was skipped is a row that says so, marked **no**."
  echo "Below the table (from bench/NOTES.md): what the targets rest on, and the"
  echo "profiles that explain the misses."
  echo
  echo "| Figure | Measured | Target | Ratio | Met |"
  echo "|---|---|---|---|---|"
  cat "$rows"
  echo
  cat bench/NOTES.md
} >bench/RESULTS.md
echo "bench: wrote bench/RESULTS.md"
[ "$failed" = 0 ] || echo "bench: some benchmarks did not run (see bench/RESULTS.md)"
grep -c '\*\*no\*\*' bench/RESULTS.md >/dev/null && \
  echo "bench: some targets are missed (see bench/RESULTS.md)" || true

# The Python package (python/bench/package_bench.py): Session.sign and
# Session.verify per call against the bare ctypes call of the same export
# and against python3-cryptography's calls with the same key, and
# Session.encrypt_file against openssl enc, each reference measured in
# the same run. Its rows join the table above; a run that fails is a row
# that says so.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
pyrows=$(mktemp)
if cmake --build "$build" -j"$jobs" --target wendrelPyx qor_engine \
     tavlo_dialog npki-keygen >"$build/bench-python.log" 2>&1 &&
   "$python" python/bench/package_bench.py --library "$build/lib" \
     --keygen "$build/bin/npki-keygen" \
     --stream-mib "${WENDREL_BENCH_STREAM_MIB:-256}" \
     >>"$build/bench-python.log" 2>&1; then
  grep '^| ' "$build/bench-python.log" >"$pyrows"
else
  tail -n 20 "$build/bench-python.log" >&2
  echo "| wendrelpyx (all figures) | did not run: see $build/bench-python.log | its own | — | **no** |" >"$pyrows"
fi
awk -v rows="$pyrows" '
  function add() { while ((getline line < rows) > 0) print line; done = 1 }
  state == 1 && !/^\|/ && !done { add() }
  /^\| Figure \|/ && !done { state = 1 }
  { print }
  END { if (state == 1 && !done) add() }' bench/RESULTS.md >"$pyrows.md"
mv "$pyrows.md" bench/RESULTS.md
rm -f "$pyrows"
echo "bench: added the Python package's rows to bench/RESULTS.md"
grep -q '^| wendrelpyx.*\*\*no\*\*' bench/RESULTS.md &&
  echo "bench: some of the Python package's targets are missed" || true
