#!/usr/bin/env bash
# Fuzz stage: builds the movie player's libFuzzer targets with clang under
# AddressSanitizer and UBSan in build-fuzz/, then runs every fuzz executable
# found in build-fuzz/fuzz for a short bounded time. A crash, a leak or a
# sanitizer report fails the stage.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
seconds="${QV_FUZZ_SECONDS:-30}"
jobs="${QV_JOBS:-2}"
build=build-fuzz

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_GMV_ONLY=ON -DQV_FUZZ=ON -DQV_SANITIZE=ON -DQV_TESTS=OFF -DQV_BENCH=OFF
fi
# Only what lies under fuzz/ (CMake's per-directory "all" target) and what it needs.
ninja -C "$build" -j "$jobs" fuzz/all

bash tools/ci/lib/run-fuzzers.sh "$build" "gmv_*" "$seconds" 2048
