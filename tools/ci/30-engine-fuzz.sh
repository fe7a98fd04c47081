#!/usr/bin/env bash
# Fuzz stage of the engine's readers of outside files: save texts, XML FAT
# index files, .scene files, OGRE scripts, meshes and skeletons (made
# visuals and animated through OGRE's own loaders), and pictures (a
# material's texture on a visual, through OGRE's codecs). Builds the six targets in CI's
# sanitized tree (tools/ci/lib/asan-build.sh: clang, AddressSanitizer and UBSan; the
# engine libraries they link come with them), then runs each for a short
# bounded time with a memory limit. It also builds there every library that
# the Release tree compiles in batches (target batched_libraries), in batches
# made from the last file (asan-build.sh): a file that compiles only after
# another of its Release batch fails.
# Then the media and texture targets' finds, seeds and corpus are replayed
# under valgrind (tools/ci/lib/replay-under-valgrind.sh) by the plain tree's
# builds of their drivers, for at most QV_MEDIA_REPLAY_SECONDS and
# QV_TEXTURES_REPLAY_SECONDS: AddressSanitizer does not see inside OGRE,
# which does their loading, animating and decoding. The finds of every
# target go to both (libFuzzer names them by their bytes, not the target).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
seconds="${QV_FUZZ_SECONDS:-30}"
media_replay_seconds="${QV_MEDIA_REPLAY_SECONDS:-60}"
textures_replay_seconds="${QV_TEXTURES_REPLAY_SECONDS:-60}"
build="$(bash tools/ci/lib/asan-build.sh engine_saves_fuzz engine_index_fuzz engine_scene_fuzz engine_scripts_fuzz engine_media_fuzz \
  engine_textures_fuzz batched_libraries)"
status=0
bash tools/ci/lib/run-fuzzers.sh "$build" "engine_*" "$seconds" 1024 || status=1

bash tools/build.sh engine_media_replay engine_textures_replay >&2
finds=()
for find in "$build"/crash-* "$build"/leak-* "$build"/timeout-* "$build"/oom-*; do
  [ -f "$find" ] && finds+=("$find")
done
# replay <target> <seconds>: its driver under valgrind over the finds, its seeds and its corpus.
replay() {
  local target="$1" seconds="$2"
  echo "== replaying ${target}_fuzz's finds, seeds and corpus under valgrind (at most ${seconds}s)"
  bash tools/ci/lib/replay-under-valgrind.sh "build/fuzz/${target}_replay" "$seconds" \
    "${finds[@]}" "fuzz/seeds/${target}_fuzz" "$build/fuzz-corpus/${target}_fuzz" >"$build/${target}_replay.log" 2>&1 || {
    echo "FAILED: ${target}_fuzz's inputs under valgrind" >&2
    grep -B2 -A30 -m3 "Invalid\|uninitialised\|Mismatched\|Process terminating" "$build/${target}_replay.log" >&2 ||
      tail -n 60 "$build/${target}_replay.log" >&2
    status=1
  }
  grep "replayed" "$build/${target}_replay.log" | tail -n 1 || true
}
replay engine_media "$media_replay_seconds"
replay engine_textures "$textures_replay_seconds"
exit $status
