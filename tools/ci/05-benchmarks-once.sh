#!/usr/bin/env bash
# Runs every benchmark program of the Release tree once, briefly: one
# repetition (QV_BENCH_REPS=1), under a display, so that a benchmark that no
# longer runs to its end (a configuration it sets refused, a crash, a hang)
# fails CI. Their times are printed but not read: a shared machine's timings
# say nothing. Each program has QV_BENCH_SECONDS (default 300) before it is
# stopped and counted as failed.
# The programs are those the build defines, as configuring listed them in
# bench-programs.txt, not whatever bin/ holds: a program a renamed or dropped
# target left there is not run, and a listed one that is not built fails.
set -euo pipefail
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
build="${QV_BUILD_DIR:-build}"
limit="${QV_BENCH_SECONDS:-300}"
list="$build/bench-programs.txt"
if [ ! -f "$list" ]; then
  echo "benchmarks: $list is missing (the tree must be configured with -DQV_BENCH=ON)" >&2
  exit 1
fi
benches=()
while IFS= read -r name; do
  [ -n "$name" ] && benches+=("$name")
done <"$list"
if [ "${#benches[@]}" -eq 0 ]; then
  echo "benchmarks: $list names none" >&2
  exit 1
fi
# One display for them all (a private Xvfb when there is none).
if [ -z "${QV_BENCH_UNDER_DISPLAY:-}" ]; then
  QV_BENCH_UNDER_DISPLAY=1 exec bash tools/with-display.sh bash "$self" "$@"
fi
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null QV_BENCH_REPS=1
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
failed=()
for name in "${benches[@]}"; do
  bench="$build/bin/$name"
  if [ ! -x "$bench" ]; then
    echo "-- $name: not built ($bench is missing)"
    failed+=("$name")
    continue
  fi
  start="$(date +%s)"
  status=0
  timeout --kill-after=10 "$limit" "$bench" >"$log" 2>&1 </dev/null || status=$?
  echo "-- $name: exit $status, $(($(date +%s) - start)) s"
  cat "$log"
  [ "$status" -eq 0 ] || failed+=("$name")
done
echo "benchmarks: ${#benches[@]} listed, each run once; ${#failed[@]} did not end well${failed:+: ${failed[*]}}"
[ "${#failed[@]}" -eq 0 ]
