#!/usr/bin/env bash
# Runs libFuzzer executables of <build>/fuzz so that the same tree gives the
# same result, whatever the machine, its load or what ran before: each target
# starts from the inputs the tree holds, replayed in the order of their paths
# (what its driver writes at start-up, fuzz/seeds/<name>, fuzz/corpus/<name>),
# then mutates them for a fixed number of runs from a fixed seed, in one
# process. Nothing a run found before is read again (CI keeps its finds by
# committing them to fuzz/corpus, as docs/development/fuzzing.md says). A crash, a leak, a
# time-out, memory over the limit or a sanitizer report fails the run, and so
# does a target that has not done its runs within the time bound (far above
# their time: a target that became that slow is a fault to look at, not a
# pass). $QV_JOBS targets (default: the number of cores) run side by side,
# each a process on one core.
#
# What a run covers steers the next, so whatever a target's code takes from
# outside the input is held the same from one time to the next: each target
# runs in namespaces of its own (unshare), where its process number is the
# same at every run, its scratch folder (TMPDIR) is in a file system in
# memory of its own at one path, /tmp/qv-fuzz/tmp, and its working folder is
# the repository seen at one path, /tmp/qv-fuzz/tree, whatever folder it was
# cloned into (the fuzz tree's executables are the same in any folder too:
# CMakeLists.txt, QV_FUZZ); with addresses not randomised (setarch -R); with
# one environment; and with the paths it is given relative to the
# repository. Where its data lies is held too, since tables keyed by
# address steer a target's paths: libFuzzer does not empty the allocator's
# caches and quarantine every second (-purge_allocator_interval, which it
# does once the memory passes half the limit: what was freed was then
# reused from a moment the clock chose), and no thread runs beside the
# target's (libFuzzer's memory sampling thread allocates at a moment that
# depends on the load: tools/ci/lib/within-memory.sh samples from outside
# instead). Where namespaces cannot be made (unshare refused), the targets
# run without them, in the clone's folder with their scratch folder in
# <build>/fuzz-runs/tmp, said first: their runs may then differ from one
# time and from one clone to the next. What stays
# timed: an input that runs past -timeout, and resident memory over the
# limit, sampled once a second (a single allocation over it is caught as it
# is asked for).
#
# Each target's work is in <build>/fuzz-runs/<name>, emptied first: its
# inputs' list (inputs.txt), the units the run added (new/), its finds
# (crash-*, leak-*, timeout-*, oom-*) and its log.
# Usage: run-fuzzers.sh <build folder> <rss limit in MB> <name pattern> <name>=<runs>...
# Every executable matching the pattern must have its runs given, and each
# name given must be built.
set -euo pipefail
build="$1" rss="$2" pattern="$3"
shift 3
jobs="${QV_JOBS:-$(nproc)}"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
cd "$root"
seed=1
timeout_seconds=10
bound_seconds="${QV_FUZZ_TIME_BOUND:-900}"
# The build folder as the targets are given it: relative to the repository.
build="$(realpath --relative-to="$root" "$build")"
[[ "$build" == ../* ]] && build="$(realpath "$build")"
# The one environment the targets run in. AddressSanitizer does not give
# freed memory back to the system every few seconds (by the clock): what a
# large block then held, stale bytes or zeros, followed the machine's speed,
# and gmv_shapes_fuzz's run went otherwise under load.
environment=(env -i PATH=/usr/local/bin:/usr/bin:/bin TMPDIR=/tmp/qv-fuzz/tmp
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_release_to_os_interval_ms=-1:${ASAN_OPTIONS:-}"
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
  LSAN_OPTIONS="suppressions=fuzz/lsan.supp:${LSAN_OPTIONS:-}")
# The namespaces: bash is their first process, then the few that make the
# file system in memory (/tmp/qv-fuzz) with the scratch folder in it and
# the repository seen at /tmp/qv-fuzz/tree, its working folder, whatever
# folder it was cloned into; then the memory watch, and the target, always
# with the same number (a target as the first process would be spared the
# signals it does not handle).
sandbox=()
mkdir -p /tmp/qv-fuzz 2>/dev/null || true
# shellcheck disable=SC2016 # expanded by the sandbox's shell
in_sandbox='mount -t tmpfs -o mode=755 qv-fuzz /tmp/qv-fuzz && mkdir -m 1777 /tmp/qv-fuzz/tmp &&
  mkdir /tmp/qv-fuzz/tree && mount --rbind . /tmp/qv-fuzz/tree && cd /tmp/qv-fuzz/tree || exit 125
"$@"
exit $?'
# QV_FUZZ_NO_NAMESPACES=1 runs them as where namespaces are refused (its test).
namespace_options=("--mount --pid --fork --mount-proc" "--user --map-root-user --mount --pid --fork --mount-proc")
[ "${QV_FUZZ_NO_NAMESPACES:-0}" = 1 ] && namespace_options=()
for namespaces in "${namespace_options[@]}"; do
  # shellcheck disable=SC2086 # options are words
  candidate=(unshare $namespaces -- bash -c "$in_sandbox" sandbox)
  if "${candidate[@]}" true 2>/dev/null; then
    sandbox=("${candidate[@]}")
    break
  fi
done
if [ "${#sandbox[@]}" -eq 0 ]; then
  echo "run-fuzzers.sh: unshare cannot make namespaces here: the targets run in this clone's folder, and their runs may differ from one time and from one clone to the next" >&2
  # Their scratch folder is beside their work, by its full path: the build
  # folder may lie outside the repository, named by a full path already.
  scratch="$(cd "$build" && pwd)/fuzz-runs/tmp"
  mkdir -p "$scratch"
  environment+=(TMPDIR="$scratch")
fi
# Where the kernel maps what is not on the heap (libraries, AddressSanitizer's
# large blocks, a picture's pixels) follows the stack's limit: an unlimited
# one maps from the bottom up, and engine_scene_fuzz's run went otherwise. The
# targets run with the usual limit, whatever the caller's.
stack_kb=8192
if ! ulimit -S -s "$stack_kb" 2>/dev/null; then
  echo "run-fuzzers.sh: the stack's limit cannot be set to $stack_kb KB here: the targets' runs may differ" >&2
fi
if setarch "$(uname -m)" -R true 2>/dev/null; then
  environment+=(setarch "$(uname -m)" -R)
else
  echo "run-fuzzers.sh: setarch cannot keep addresses from being randomised here: the targets' runs may differ" >&2
fi

declare -A runs_of
names=()
for given in "$@"; do
  name="${given%%=*}" runs="${given#*=}"
  [[ "$runs" =~ ^[0-9]+$ ]] || { echo "run-fuzzers.sh: '$given' is not <name>=<runs>" >&2; exit 2; }
  [ -x "$build/fuzz/$name" ] || { echo "run-fuzzers.sh: no fuzz executable $build/fuzz/$name" >&2; exit 1; }
  runs_of["$name"]="$runs"
  names+=("$name")
done
for fuzzer in "$build"/fuzz/$pattern; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  [ -n "${runs_of[$name]:-}" ] || { echo "run-fuzzers.sh: $name is built but its runs are not given" >&2; exit 1; }
done
[ "${#names[@]}" -gt 0 ] || { echo "run-fuzzers.sh: no target given" >&2; exit 2; }

# An executable that holds a path of the repository's folder would run
# otherwise in a clone in another folder (CMakeLists.txt, QV_FUZZ, names
# every path relative to the build folder): the stage fails on it. A build
# folder outside the repository is named by such a path, and not looked at.
if [[ "$build" != /* ]]; then
  compiled_paths=()
  for folder in "$build" Gmv OgreChanges Platform fuzz src tests tools; do
    compiled_paths+=(-e "$root/$folder/")
  done
  for name in "${names[@]}"; do
    if grep -q -F "${compiled_paths[@]}" "$build/fuzz/$name"; then
      echo "run-fuzzers.sh: $build/fuzz/$name holds paths of the repository's folder $root, so it runs otherwise in another clone:" >&2
      tr -c '[:print:]' '\n' <"$build/fuzz/$name" | grep -F "${compiled_paths[@]}" | sort -u | head -n 20 >&2
      exit 1
    fi
  done
fi

# The list of a target's inputs, comma-separated as libFuzzer's -seed_inputs
# takes it: the files of each folder in the order of their paths (libFuzzer
# reads a folder in the order the file system lists it, which differs from
# one disk to another). Empty files are left out: libFuzzer skips them.
list_inputs() {
  local work="$1" name="$2" list
  list="$(find "$work/generated" "fuzz/seeds/$name" "fuzz/corpus/$name" -type f -size +0c 2>/dev/null | LC_ALL=C sort)"
  if grep -q , <<<"$list"; then
    echo "run-fuzzers.sh: an input's path holds a comma, which -seed_inputs cannot list:" >&2
    grep , <<<"$list" >&2
    return 1
  fi
  printf '%s' "$list" | tr '\n' ',' >"$work/inputs.txt"
  grep -c . <<<"$list" || true
}

# One target: its log in <work>/log, its exit code in <work>/status.
fuzz_one() {
  local name="$1" fuzzer="$build/fuzz/$1" work="$build/fuzz-runs/$1" inputs rc=0
  # libFuzzer calls the driver's start-up before it reads its options: with
  # -help=1, a driver that writes its seeds into an empty corpus folder
  # given (the movie player's) writes them there, and nothing runs.
  mkdir -p "$work/generated"
  "$fuzzer" -help=1 "$work/generated" >/dev/null 2>&1 || true
  inputs="$(list_inputs "$work" "$name")" || { echo 1 >"$work/status"; return; }
  echo "$inputs" >"$work/inputs.count"
  # The corpus folder does not exist as the driver starts, so no driver
  # writes seeds into it; libFuzzer makes it, and adds what it finds there.
  # libFuzzer runs the empty input and each listed input first, then the
  # mutated ones up to -runs.
  local listed=()
  [ "$inputs" -gt 0 ] && listed=(-seed_inputs=@"$work/inputs.txt")
  "${sandbox[@]}" bash tools/ci/lib/within-memory.sh "$rss" \
    "${environment[@]}" "$fuzzer" -seed="$seed" -runs="$((inputs + 1 + ${runs_of[$name]}))" \
    -max_total_time="$bound_seconds" -timeout="$timeout_seconds" -rss_limit_mb=0 -malloc_limit_mb="$rss" \
    -purge_allocator_interval=-1 -reload=0 \
    -print_final_stats=1 -artifact_prefix="$work/" -create_missing_dirs=1 "${listed[@]}" \
    "$work/new" >"$work/log" 2>&1 || rc=$?
  echo "$rc" >"$work/status"
}

# The figures two runs are compared by, from the final stats.
summary() {
  local work="$1" done executed added
  done="$(grep -E '^#[0-9]+[[:space:]]+DONE ' "$work/log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[KMG]?b')" || true
  executed="$(grep -oE 'stat::number_of_executed_units:[[:space:]]+[0-9]+' "$work/log" | grep -oE '[0-9]+$')" || true
  added="$(grep -oE 'stat::new_units_added:[[:space:]]+[0-9]+' "$work/log" | grep -oE '[0-9]+$')" || true
  echo "${executed:-?} runs, ${done:-no final line}, ${added:-?} units added"
}

for name in "${names[@]}"; do
  rm -rf "$build/fuzz-runs/$name"
done
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== fuzzing $name: its inputs, then ${runs_of[$name]} runs from seed $seed (memory limit ${rss} MB)"
  ( start=$SECONDS; fuzz_one "$name"; echo $((SECONDS - start)) >"$build/fuzz-runs/$name/seconds" ) &
  running=$((running + 1))
done
wait || true

status=0
for name in "${names[@]}"; do
  work="$build/fuzz-runs/$name"
  rc="$(cat "$work/status" 2>/dev/null || echo missing)"
  inputs="$(cat "$work/inputs.count" 2>/dev/null || echo 0)"
  wanted=$((inputs + 1 + ${runs_of[$name]}))
  executed="$(grep -oE 'stat::number_of_executed_units:[[:space:]]+[0-9]+' "$work/log" 2>/dev/null | grep -oE '[0-9]+$')" || true
  read_inputs="$(grep -oE 'INFO: seed corpus: files: [0-9]+' "$work/log" 2>/dev/null | grep -oE '[0-9]+$')" || true
  if [ "$rc" != 0 ]; then
    echo "FAILED: $name (exit $rc); its finds and log are in $work" >&2
    tail -n 60 "$work/log" >&2 || true
    status=1
  elif [ "${read_inputs:-0}" != "$inputs" ]; then
    echo "FAILED: $name read ${read_inputs:-no} inputs of the $inputs listed in $work/inputs.txt" >&2
    status=1
  elif [ "${executed:-0}" -lt "$wanted" ]; then
    echo "FAILED: $name did ${executed:-no} runs of $wanted within its bound of ${bound_seconds}s (QV_FUZZ_TIME_BOUND)" >&2
    status=1
  else
    echo "-- $name: $inputs inputs, then $(summary "$work") in $(cat "$work/seconds")s"
  fi
done
echo "fuzzed ${#names[@]} target(s)"
exit $status
