#!/usr/bin/env bash
# Fuzz stage of the engine's readers of outside files: save texts, XML FAT
# index files, .scene files, OGRE scripts, meshes and skeletons (made
# visuals and animated through OGRE's own loaders), pictures (a
# material's texture on a visual, through OGRE's codecs) and videos (decoded
# and converted through FFmpeg as the game plays them). Builds the seven targets in CI's
# sanitized tree (tools/ci/lib/asan-build.sh: clang, AddressSanitizer and UBSan; the
# engine libraries they link come with them), then runs each over the inputs
# the tree holds and a fixed number of runs from a fixed seed, with a memory
# limit (tools/ci/lib/run-fuzzers.sh): the same tree gives the same result. It
# also builds there every library that
# the Release tree compiles in batches (target batched_libraries), in batches
# made from the last file (asan-build.sh): a file that compiles only after
# another of its Release batch fails. Those that no program of the tree
# links are compiled for errors alone (cmake/QvHelpers.cmake,
# qv_batched_libraries).
# Then the media, texture and video targets' inputs are replayed under valgrind
# (tools/ci/lib/replay-under-valgrind.sh) by the plain tree's builds of their
# drivers: the run's finds, the inputs it read (seeds and corpus) and the
# units it added, every one of them; AddressSanitizer does not see inside
# OGRE and FFmpeg, which do their loading, animating and decoding. A replay that has
# not ended within QV_REPLAY_TIME_BOUND seconds fails; one that valgrind cannot
# start on this processor (FFmpeg's libraries run an instruction it refuses
# there) is said and does not fail.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
replay_bound="${QV_REPLAY_TIME_BOUND:-1200}"
build="$(bash tools/ci/lib/asan-build.sh engine_saves_fuzz engine_index_fuzz engine_scene_fuzz engine_scripts_fuzz engine_media_fuzz \
  engine_textures_fuzz engine_video_fuzz batched_libraries)"
status=0
# Runs after the inputs: each target's about 25 seconds of one core; docs/development/fuzzing.md lists them.
runs=(
  engine_saves_fuzz=20000
  engine_index_fuzz=3000
  engine_scene_fuzz=6000
  engine_scripts_fuzz=3000
  engine_media_fuzz=1200
  engine_textures_fuzz=3000
  engine_video_fuzz=1200
)
bash tools/ci/lib/run-fuzzers.sh "$build" 1024 "engine_*" "${runs[@]}" || status=1

# A run repeats on one tree: the targets named in QV_FUZZ_TWICE (by default
# engine_video_fuzz, whose decoding once followed FFmpeg's threads and the
# wall clock) run a second time, and their closing lines must be the same.
closing_line() {
  grep -E '^#[0-9]+[[:space:]]+DONE ' "$1" 2>/dev/null | tail -n 1 | sed -E 's/ (exec\/s|rss):.*//' || true
}
for twice in ${QV_FUZZ_TWICE-engine_video_fuzz}; do
  first="$(closing_line "$build/fuzz-runs/$twice/log")"
  again=()
  for given in "${runs[@]}"; do
    [ "${given%%=*}" = "$twice" ] && again+=("$given")
  done
  [ "${#again[@]}" -eq 1 ] || { echo "FAILED: QV_FUZZ_TWICE names $twice, which this stage does not run" >&2; status=1; continue; }
  echo "== $twice again: its run must end as the first did"
  bash tools/ci/lib/run-fuzzers.sh "$build" 1024 "$twice" "${again[@]}" || status=1
  second="$(closing_line "$build/fuzz-runs/$twice/log")"
  if [ -z "$first" ] || [ "$first" != "$second" ]; then
    echo "FAILED: $twice ended otherwise on a second run of the same tree:" >&2
    echo "  first:  ${first:-no closing line}" >&2
    echo "  second: ${second:-no closing line}" >&2
    status=1
  else
    echo "-- $twice ended alike twice: $first"
  fi
done

bash tools/build.sh engine_media_replay engine_textures_replay engine_video_replay >&2
# replay <target>: its driver under valgrind over the fuzz run's finds, the
# inputs it read, in their order, and the units it added.
replay() {
  local target="$1" work="$build/fuzz-runs/${1}_fuzz" inputs=()
  for find in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [ -f "$find" ] && inputs+=("$find")
  done
  if [ -s "$work/inputs.txt" ]; then
    mapfile -t read_inputs < <(tr ',' '\n' <"$work/inputs.txt")
    inputs+=("${read_inputs[@]}")
  else
    inputs+=("fuzz/seeds/${target}_fuzz")
    [ -d "fuzz/corpus/${target}_fuzz" ] && inputs+=("fuzz/corpus/${target}_fuzz")
  fi
  [ -d "$work/new" ] && inputs+=("$work/new")
  echo "== replaying ${target}_fuzz's finds, inputs and added units under valgrind"
  local start=$SECONDS
  bash tools/ci/lib/replay-under-valgrind.sh "build/fuzz/${target}_replay" "$replay_bound" "${inputs[@]}" \
    >"$work/replay.log" 2>&1 || {
    echo "FAILED: ${target}_fuzz's inputs under valgrind (log: $work/replay.log)" >&2
    grep -B2 -A30 -m3 "Invalid\|uninitialised\|Mismatched\|Process terminating\|did not end" "$work/replay.log" >&2 ||
      tail -n 60 "$work/replay.log" >&2
    status=1
  }
  echo "-- $(grep "replayed" "$work/replay.log" | tail -n 1 || echo "no count") in $((SECONDS - start))s"
}
replay engine_media
replay engine_textures
replay engine_video
exit $status
