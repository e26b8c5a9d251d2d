#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs each one for a bounded
# time, starting from the committed seed corpus. Fails when any target finds
# a crash, a leak or a broken property; the input is kept under
# build-fuzz/fuzz-artifacts/<target>/.
#
# Usage: scripts/fuzz.sh [seconds-per-target] [target...]
#   default: 10 seconds for each of the nine targets, about a minute and a
#   half in all; a longer run is scripts/fuzz.sh 600.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(answer error_code armour base64 codepage profile build_sections
           policy_list exports cert_listing)
fi
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz: seconds must be a whole number" >&2; exit 2 ;;
esac

build=build-fuzz
# Two jobs at most: the machine is shared.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 2 ] && jobs=2
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWENDREL_FUZZ=ON -DWENDREL_TESTS=OFF \
  -DWENDREL_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for target in "${targets[@]}"; do
  # New inputs go to a working corpus in the build folder; the committed
  # corpus is only read.
  work="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target"
  mkdir -p "$work" "$artifacts"
  echo "fuzz: $target for ${seconds}s"
  if ! "$build/bin/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$target" \
      >"$build/fuzz-$target.log" 2>&1; then
    failed+=("$target")
    tail -n 40 "$build/fuzz-$target.log" >&2
  else
    grep -E "^stat::number_of_executed_units" "$build/fuzz-$target.log" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs under $build/fuzz-artifacts/)" >&2
  exit 1
fi
echo "fuzz: no findings in ${#targets[@]} targets"
