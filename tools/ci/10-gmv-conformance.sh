#!/usr/bin/env bash
# Conformance stage: plays every movie of ../shared/conformance with the
# movie runner built under AddressSanitizer and UBSan (leak checks on), for
# the frames its test asks for, and compares what the scripts trace with the
# recorded output.txt. Each movie's outcome is one of
#   pass     the trace output matches
#   fail     the movie plays, the output differs
#   refused  the runner refused the movie with a message (exit 2)
# and tests/conformance/expected-outcomes.txt keeps the outcome each movie
# is expected to have (with a one-line reason for every non-pass). The stage
# fails when a movie crashes, hangs or trips a sanitizer, when an outcome is
# worse than expected (pass > fail > refused), when a movie is not listed,
# and when the conformance folder is missing. Better outcomes are reported.
#
#   tools/ci/10-gmv-conformance.sh            run and check
#   tools/ci/10-gmv-conformance.sh --list F   also write every outcome to F
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
corpus="${QV_CONFORMANCE_DIR:-$root/../shared/conformance}"
expected="$root/tests/conformance/expected-outcomes.txt"
listOut=""
if [ "${1:-}" = "--list" ]; then
  listOut="$2"
fi
if [ ! -d "$corpus" ]; then
  # CI (.ci/run) asks for the corpus; a clone on its own has none to play.
  if [ "${QV_REQUIRE_CONFORMANCE:-0}" = 1 ]; then
    echo "10-gmv-conformance: no conformance folder at $corpus" >&2
    exit 1
  fi
  echo "10-gmv-conformance: skipped, no conformance folder at $corpus (CI requires one)"
  exit 0
fi
if [ ! -f "$expected" ]; then
  echo "10-gmv-conformance: no expected outcomes at $expected" >&2
  exit 1
fi
jobs="${QV_JOBS:-$(nproc)}"
# gmvrun of CI's sanitized tree (clang, AddressSanitizer and UBSan).
build="$(bash tools/ci/lib/asan-build.sh gmvrun)"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=23"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=23"
export QV_RUNNER="$build/bin/gmvrun"
export QV_EVENTS_DIR="$root/tests/conformance/events"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QV_WORK="$work"

# One movie: writes "<name> <outcome>" into its result file.
play_one() {
  movie="$1"
  dir="$(dirname "$movie")"
  name="${dir#./}"
  key="$(printf '%s' "$name" | tr '/' '_')"
  out="$QV_WORK/$key.out"
  err="$QV_WORK/$key.err"
  frames="$(sed -n 's/^ *num_\(frames\|ticks\) *= *\([0-9][0-9]*\).*/\2/p' "$dir/test.toml" 2>/dev/null | head -n 1)"
  frames="${frames:-1}"
  [ "$frames" -ge 1 ] 2>/dev/null || frames=1
  [ "$frames" -le 100000 ] || frames=100000
  set +e
  timeout 60 "$QV_RUNNER" --info "$movie" >/dev/null 2>"$err"
  rc=$?
  if [ "$rc" -eq 0 ]; then
    events=()
    # Input for the movies that need it (tests/conformance/events/<key>.events).
    [ -f "$QV_EVENTS_DIR/$key.events" ] && events=(--events "$QV_EVENTS_DIR/$key.events")
    timeout 120 "$QV_RUNNER" "$movie" --frames "$frames" --script-time-limit 2000 "${events[@]}" >"$out" 2>>"$err"
    rc=$?
  fi
  set -e
  if grep -qE "AddressSanitizer|LeakSanitizer|runtime error:" "$err"; then
    rc=23
  fi
  case "$rc" in
    0)
      if cmp -s <(tr -d '\r' <"$out") <(tr -d '\r' <"$dir/output.txt"); then
        outcome=pass
      else
        outcome=fail
      fi
      ;;
    2) outcome=refused ;;
    *) outcome="crash(exit-$rc)" ;;
  esac
  echo "$name $outcome" >"$QV_WORK/$key.result"
}
export -f play_one

(cd "$corpus" && find . -name test.swf -print0 | sort -z | xargs -0 -n 1 -P "$jobs" bash -c 'play_one "$0"')

rank() {
  case "$1" in
    pass) echo 2 ;;
    fail) echo 1 ;;
    refused) echo 0 ;;
    *) echo -1 ;;
  esac
}

declare -A want
while read -r name outcome _; do
  case "$name" in ''|'#'*) continue ;; esac
  want["$name"]="$outcome"
done <"$expected"

status=0
pass=0 fail=0 refused=0 better=0
[ -n "$listOut" ] && : >"$listOut"
for result in "$work"/*.result; do
  read -r name outcome <"$result"
  [ -n "$listOut" ] && echo "$name $outcome" >>"$listOut"
  case "$outcome" in
    pass) pass=$((pass + 1)) ;;
    fail) fail=$((fail + 1)) ;;
    refused) refused=$((refused + 1)) ;;
  esac
  have="$(rank "$outcome")"
  if [ "$have" -lt 0 ]; then
    key="$(printf '%s' "$name" | tr '/' '_')"
    echo "CRASHED ($outcome): $name"
    head -n 40 "$work/$key.err"
    status=1
    continue
  fi
  expect="${want[$name]:-}"
  if [ -z "$expect" ]; then
    echo "NOT LISTED ($outcome): $name"
    status=1
    continue
  fi
  need="$(rank "$expect")"
  if [ "$have" -lt "$need" ]; then
    echo "WORSE: $name is $outcome, expected $expect"
    status=1
  elif [ "$have" -gt "$need" ]; then
    echo "better: $name is $outcome, expected $expect (update $expected)"
    better=$((better + 1))
  fi
done
echo "gmv conformance: $pass pass, $fail fail, $refused refused, $better better than expected"
exit $status
