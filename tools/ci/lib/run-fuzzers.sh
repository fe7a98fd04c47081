#!/usr/bin/env bash
# Runs every libFuzzer executable in <build>/fuzz whose name matches the
# pattern for a bounded time each, under AddressSanitizer and UBSan, with a
# memory limit, from its corpus folder and its seeds in fuzz/seeds/<name>.
# A crash, a leak, a time-out, memory over the limit or a sanitizer report
# fails the run.
# Usage: run-fuzzers.sh <build folder> <name pattern> <seconds> <rss limit in MB>
set -euo pipefail
build="$1" pattern="$2" seconds="$3" rss="$4"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$(pwd)/fuzz/lsan.supp:${LSAN_OPTIONS:-}"
status=0
ran=0
for fuzzer in "$build"/fuzz/$pattern; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds+=("fuzz/seeds/$name")
  echo "== fuzzing $name for ${seconds}s (memory limit ${rss} MB)"
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb="$rss" -print_final_stats=1 \
        -artifact_prefix="$build/" \
        "$corpus" "${seeds[@]}" > "$build/$name.log" 2>&1; then
    echo "FAILED: $name" >&2
    tail -n 60 "$build/$name.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$build/$name.log" | tail -n 2 || true
  fi
  ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
  echo "no fuzz executables matching $pattern in $build/fuzz" >&2
  exit 1
fi
echo "fuzzed $ran target(s)"
exit $status
