#!/usr/bin/env bash
# Fuzz stage of the engine's readers of outside files: save texts, XML FAT
# index files and .scene files. Builds with clang under AddressSanitizer and
# UBSan in build-fuzz-engine/ only the three targets and the engine libraries
# they link (no game, launcher, tests or movie player beyond what those
# need), then runs each for a short bounded time with a memory limit.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
seconds="${QV_FUZZ_SECONDS:-30}"
jobs="${QV_JOBS:-2}"
build=build-fuzz-engine

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_GMV_ONLY=OFF -DQV_FUZZ=ON -DQV_SANITIZE=ON -DQV_TESTS=OFF -DQV_BENCH=OFF
fi
ninja -C "$build" -j "$jobs" engine_saves_fuzz engine_index_fuzz engine_scene_fuzz
bash tools/ci/lib/run-fuzzers.sh "$build" "engine_*" "$seconds" 1024
