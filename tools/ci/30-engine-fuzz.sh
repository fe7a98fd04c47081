#!/usr/bin/env bash
# Fuzz stage of the engine's readers of outside files: save texts, XML FAT
# index files, .scene files, OGRE scripts, and meshes and skeletons (made
# visuals and animated through OGRE's own loaders). Builds the five targets in CI's
# sanitized tree (tools/ci/lib/asan-build.sh: clang, AddressSanitizer and UBSan; the
# engine libraries they link come with them), then runs each for a short
# bounded time with a memory limit. It also builds there every library that
# the Release tree compiles in batches (target batched_libraries), each file
# on its own: a file that compiles only beside another of its batch fails.
# Then the media target's finds, seeds and corpus are replayed under valgrind
# (tools/ci/lib/replay-under-valgrind.sh) by the plain tree's build of its
# driver, for at most QV_MEDIA_REPLAY_SECONDS: AddressSanitizer does not see
# inside OGRE, which does the media target's loading and animating.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
seconds="${QV_FUZZ_SECONDS:-30}"
replay_seconds="${QV_MEDIA_REPLAY_SECONDS:-60}"
build="$(bash tools/ci/lib/asan-build.sh engine_saves_fuzz engine_index_fuzz engine_scene_fuzz engine_scripts_fuzz engine_media_fuzz \
  batched_libraries)"
status=0
bash tools/ci/lib/run-fuzzers.sh "$build" "engine_*" "$seconds" 1024 || status=1

bash tools/build.sh engine_media_replay >&2
finds=()
for find in "$build"/crash-* "$build"/leak-* "$build"/timeout-* "$build"/oom-*; do
  [ -f "$find" ] && finds+=("$find")
done
echo "== replaying engine_media_fuzz's finds, seeds and corpus under valgrind (at most ${replay_seconds}s)"
bash tools/ci/lib/replay-under-valgrind.sh build/fuzz/engine_media_replay "$replay_seconds" \
  "${finds[@]}" fuzz/seeds/engine_media_fuzz "$build/fuzz-corpus/engine_media_fuzz" >"$build/engine_media_replay.log" 2>&1 || {
  echo "FAILED: engine_media_fuzz's inputs under valgrind" >&2
  grep -B2 -A30 -m3 "Invalid\|uninitialised\|Process terminating" "$build/engine_media_replay.log" >&2 || tail -n 60 "$build/engine_media_replay.log" >&2
  status=1
}
grep "replayed" "$build/engine_media_replay.log" | tail -n 1 || true
exit $status
