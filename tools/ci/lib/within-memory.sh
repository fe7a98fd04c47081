#!/usr/bin/env bash
# Runs a fuzz target (tools/ci/lib/run-fuzzers.sh) and stops it once its
# resident memory has passed a limit: its peak, sampled once a second from
# outside the target. libFuzzer's own limit (-rss_limit_mb) samples from a
# thread of the target's, whose start allocates memory at a moment that
# depends on the machine's load; what the target allocates after it then
# lies elsewhere, and the runs of a target whose paths follow where its data
# lies (tables keyed by address) went apart from one time to the next. The
# target itself still refuses a single allocation past the limit
# (-malloc_limit_mb), as it is asked for.
# A target stopped here ends on SIGABRT, which libFuzzer takes for a crash:
# the input it was running is its crash-* find.
# Usage: within-memory.sh <limit in MB> <command...>; exits with the command's status.
set -uo pipefail
limit_mb="$1"
shift
"$@" &
target=$!
peak_kb() {
  local key value
  while read -r key value _; do
    [ "$key" = VmHWM: ] && echo "$value" && return
  done <"/proc/$target/status"
  echo 0
}
stopped=0
while :; do
  sleep 1 &
  tick=$!
  ended=""
  wait -n -p ended "$target" "$tick"
  status=$?
  if [ "$ended" = "$target" ]; then
    kill "$tick" 2>/dev/null
    wait "$tick" 2>/dev/null
    exit "$status"
  fi
  peak="$(peak_kb 2>/dev/null || echo 0)"
  if [ "$stopped" = 0 ] && [ "${peak:-0}" -gt $((limit_mb * 1024)) ]; then
    stopped=1
    echo "within-memory.sh: the target's resident memory reached $((peak / 1024)) MB, past its limit of $limit_mb MB: it is stopped (SIGABRT), and the input it was running is its crash-* find" >&2
    kill -ABRT "$target" 2>/dev/null
  fi
done
