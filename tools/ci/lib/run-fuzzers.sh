#!/usr/bin/env bash
# Runs every libFuzzer executable in <build>/fuzz whose name matches the
# pattern for a bounded time each, under AddressSanitizer and UBSan, with a
# memory limit, from its corpus folder and its seeds in fuzz/seeds/<name>.
# A crash, a leak, a time-out, memory over the limit or a sanitizer report
# fails the run. Each fuzzer is one process on one core: $QV_JOBS of them
# (default: the number of cores) run side by side, each for its full time.
# Usage: run-fuzzers.sh <build folder> <name pattern> <seconds> <rss limit in MB>
set -euo pipefail
build="$1" pattern="$2" seconds="$3" rss="$4"
jobs="${QV_JOBS:-$(nproc)}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$(pwd)/fuzz/lsan.supp:${LSAN_OPTIONS:-}"

# One fuzzer: its log in <build>/<name>.log, its exit code in <name>.status.
fuzz_one() {
  local fuzzer="$1" name corpus seeds=()
  name="$(basename "$fuzzer")"
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$name" ] && seeds+=("fuzz/seeds/$name")
  local rc=0
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb="$rss" -print_final_stats=1 \
    -artifact_prefix="$build/" \
    "$corpus" "${seeds[@]}" >"$build/$name.log" 2>&1 || rc=$?
  echo "$rc" >"$build/$name.status"
}

fuzzers=()
for fuzzer in "$build"/fuzz/$pattern; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  fuzzers+=("$fuzzer")
done
if [ "${#fuzzers[@]}" -eq 0 ]; then
  echo "no fuzz executables matching $pattern in $build/fuzz" >&2
  exit 1
fi

running=0
for fuzzer in "${fuzzers[@]}"; do
  name="$(basename "$fuzzer")"
  rm -f "$build/$name.status"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== fuzzing $name for ${seconds}s (memory limit ${rss} MB)"
  fuzz_one "$fuzzer" &
  running=$((running + 1))
done
wait || true

status=0
for fuzzer in "${fuzzers[@]}"; do
  name="$(basename "$fuzzer")"
  rc="$(cat "$build/$name.status" 2>/dev/null || echo missing)"
  if [ "$rc" != 0 ]; then
    echo "FAILED: $name (exit $rc)" >&2
    tail -n 60 "$build/$name.log" >&2
    status=1
  else
    echo "-- $name: $(grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$build/$name.log" | tail -n 2 | tr '\n' ' ')"
  fi
done
echo "fuzzed ${#fuzzers[@]} target(s)"
exit $status
