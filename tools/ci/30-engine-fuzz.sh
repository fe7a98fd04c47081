#!/usr/bin/env bash
# Fuzz stage of the engine's readers of outside files: save texts, XML FAT
# index files, .scene files, OGRE scripts, and meshes and skeletons (made
# visuals and animated through OGRE's own loaders). Builds the five targets in CI's
# sanitized tree (tools/ci/lib/asan-build.sh: clang, AddressSanitizer and UBSan; the
# engine libraries they link come with them), then runs each for a short
# bounded time with a memory limit. It also builds there every library that
# the Release tree compiles in batches (target batched_libraries), each file
# on its own: a file that compiles only beside another of its batch fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
seconds="${QV_FUZZ_SECONDS:-30}"
build="$(bash tools/ci/lib/asan-build.sh engine_saves_fuzz engine_index_fuzz engine_scene_fuzz engine_scripts_fuzz engine_media_fuzz \
  batched_libraries)"
bash tools/ci/lib/run-fuzzers.sh "$build" "engine_*" "$seconds" 1024
