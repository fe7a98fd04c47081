#!/usr/bin/env bash
# Fuzzes for longer than CI does, outside the landing: each target given
# (default: every fuzz target, the engine's and the movie player's) for
# <seconds> with <workers> processes side by side (libFuzzer's fork mode:
# a find does not stop the others), from a random seed, in CI's sanitized
# tree (tools/ci/lib/asan-build.sh). Each target's corpus grows in
# <build>/fuzz-longer/<target>/corpus from one run of this script to the
# next, starting from the tree's inputs (what its driver writes, fuzz/seeds,
# fuzz/corpus); its finds land in <build>/fuzz-longer/<target>/finds. The
# media and texture targets' grown corpus and finds are then replayed under
# valgrind, as the CI stage replays its own (tools/ci/30-engine-fuzz.sh).
# At the end it says what it found and how to keep each find: minimised,
# into fuzz/corpus/<target>, committed with its mend (docs/development/fuzzing.md says how).
#
#   tools/fuzz-longer.sh [-t SECONDS] [-w WORKERS] [TARGET...]
#
# -t  how long each target runs (default 1800)
# -w  its processes side by side (default: half the cores, at least 1)
# The targets run one after the other. QV_JOBS bounds the build's jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds=1800
workers=$(( $(nproc) / 2 ))
[ "$workers" -ge 1 ] || workers=1
while getopts "t:w:h" option; do
  case "$option" in
    t) seconds="$OPTARG" ;;
    w) workers="$OPTARG" ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for folder in fuzz/*/; do
    name="$(basename "$folder")"
    [ -f "$folder/CMakeLists.txt" ] && targets+=("${name}_fuzz")
  done
fi
build="$(bash tools/ci/lib/asan-build.sh "${targets[@]}")"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:${LSAN_OPTIONS:-}"
# The conformance movies seed the loader and script targets, as in the stage.
export QV_CONFORMANCE_DIR="${QV_CONFORMANCE_DIR:-$root/../shared/conformance}"

found=()
replays=()
for name in "${targets[@]}"; do
  work="$build/fuzz-longer/$name"
  mkdir -p "$work/corpus" "$work/finds"
  inputs=()
  for folder in "fuzz/seeds/$name" "fuzz/corpus/$name"; do
    [ -d "$folder" ] && inputs+=("$folder")
  done
  rss=1024
  [[ "$name" == gmv_* ]] && rss=2048
  echo "== fuzzing $name for ${seconds}s with $workers workers (log: $work/log)"
  # The grown corpus comes first: libFuzzer adds to it, and a driver that
  # seeds an empty corpus folder seeds it the first time.
  (cd "$work" && "$build/fuzz/$name" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb="$rss" -print_final_stats=1 \
    -artifact_prefix="$work/finds/" corpus "${inputs[@]/#/$root/}" >log 2>&1) || true
  echo "-- $name: $(grep -m1 -oE 'Seed: [0-9]+' "$work/log" || echo "no seed said"), $(grep -E '^#[0-9]+' "$work/log" | tail -n 1 | cut -c1-120)"
  for find in "$work"/finds/*; do
    [ -f "$find" ] && found+=("$name $find")
  done
  case "$name" in
    engine_media_fuzz | engine_textures_fuzz) replays+=("$name") ;;
  esac
done

if [ "${#replays[@]}" -gt 0 ]; then
  bash tools/build.sh "${replays[@]/%_fuzz/_replay}" >&2
  for name in "${replays[@]}"; do
    work="$build/fuzz-longer/$name"
    echo "== replaying $name's finds and grown corpus under valgrind (log: $work/replay.log)"
    if bash tools/ci/lib/replay-under-valgrind.sh "build/fuzz/${name%_fuzz}_replay" "$((seconds > 1200 ? seconds : 1200))" \
      "$work/finds" "$work/corpus" >"$work/replay.log" 2>&1; then
      echo "-- $(grep "replayed" "$work/replay.log" | tail -n 1): clean"
    else
      echo "-- valgrind reports on $name's inputs: the report follows the input's name in $work/replay.log"
      found+=("$name valgrind: $work/replay.log")
    fi
  done
fi

if [ "${#found[@]}" -eq 0 ]; then
  echo "nothing found"
  exit 0
fi
echo
echo "found:"
printf '  %s\n' "${found[@]}"
cat <<EOF

To keep a find (CI replays every input of fuzz/corpus/<target> on each landing):
  1. minimise it, into the committed corpus:
       $build/fuzz/<target> -minimize_crash=1 -runs=20000 \\
         -exact_artifact_path=fuzz/corpus/<target>/<name of the fault> <find>
     (a time-out or an out-of-memory: add -timeout=10 or -rss_limit_mb=1024, as the stage runs it;
     a valgrind report: the input named before it, copied as it is)
  2. mend what it shows, with a test that fails without the mend;
  3. commit the input with the mend, and run the stage (tools/ci/30-engine-fuzz.sh or
     tools/ci/20-gmv-fuzz.sh): it must pass.
EOF
exit 1
