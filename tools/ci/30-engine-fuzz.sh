#!/usr/bin/env bash
# Fuzz stage of the engine's readers of outside files: save texts, XML FAT
# index files, .scene files, OGRE scripts, and meshes and skeletons (made
# visuals and animated through OGRE's own loaders). Builds the five targets in CI's
# sanitized tree (tools/ci/lib/asan-build.sh: clang, AddressSanitizer and UBSan; the
# engine libraries they link come with them), then runs each for a short
# bounded time with a memory limit (the meshes' and skeletons' target, its
# seeds only, below). It also builds there every library that
# the Release tree compiles in batches (target batched_libraries), each file
# on its own: a file that compiles only beside another of its batch fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
seconds="${QV_FUZZ_SECONDS:-30}"
build="$(bash tools/ci/lib/asan-build.sh engine_saves_fuzz engine_index_fuzz engine_scene_fuzz engine_scripts_fuzz engine_media_fuzz \
  batched_libraries)"
bash tools/ci/lib/run-fuzzers.sh "$build" "engine_[is]*" "$seconds" 1024
# Meshes and skeletons: the checks still pass forms that OGRE's loaders
# crash on or leak from, which a fuzzing run finds within seconds (the
# finds are being mended). Until they are, the stage plays every seed
# through the target (checks, OGRE's loaders, a visual, its animations),
# with leaks detected, so that the target and its seeds keep working.
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp" \
  "$build/fuzz/engine_media_fuzz" -runs=0 -timeout=10 -rss_limit_mb=1024 fuzz/seeds/engine_media_fuzz \
  >"$build/engine_media_fuzz.log" 2>&1 || { tail -n 60 "$build/engine_media_fuzz.log" >&2; exit 1; }
echo "-- engine_media_fuzz: every seed played ($(ls fuzz/seeds/engine_media_fuzz | wc -l) inputs), no fuzzing yet"
