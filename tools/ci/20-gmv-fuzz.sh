#!/usr/bin/env bash
# Fuzz stage: builds the movie player's libFuzzer targets with clang under
# AddressSanitizer and UBSan in build-fuzz/, then runs every fuzz executable
# found in build-fuzz/fuzz for a short bounded time. A crash, a leak or a
# sanitizer report fails the stage.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
seconds="${QV_FUZZ_SECONDS:-30}"
jobs="${QV_JOBS:-2}"
build=build-fuzz

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_GMV_ONLY=ON -DQV_FUZZ=ON -DQV_SANITIZE=ON -DQV_TESTS=OFF -DQV_BENCH=OFF
fi
# Only what lies under fuzz/ (CMake's per-directory "all" target) and what it needs.
ninja -C "$build" -j "$jobs" fuzz/all

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
status=0
ran=0
for fuzzer in "$build"/fuzz/*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds+=("fuzz/seeds/$name")
  echo "== fuzzing $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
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
  echo "no fuzz executables in $build/fuzz" >&2
  exit 1
fi
echo "fuzzed $ran target(s)"
exit $status
