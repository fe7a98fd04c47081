#!/usr/bin/env bash
# Configures (once) and builds CI's one sanitized tree in $QV_ASAN_BUILD
# (default build-sanitized): clang with AddressSanitizer and UBSan, the
# libraries instrumented for libFuzzer's coverage (-fsanitize=fuzzer-no-link),
# the engine, the movie player's unit tests only (QV_GMV_TESTS_ONLY) and every
# fuzz target. Each stage builds only what it runs: gmvrun (conformance),
# tests/all (the sanitized unit tests), fuzz targets (the fuzz stages).
# Usage: asan-build.sh [ninja targets...]; prints the build folder's path.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
cd "$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
jobs="${QV_JOBS:-$(nproc)}"
build="${QV_ASAN_BUILD:-build-sanitized}"
if [ ! -f "$build/build.ninja" ] || ! grep -q '^QV_GMV_TESTS_ONLY:BOOL=ON' "$build/CMakeCache.txt"; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_GMV_ONLY=OFF -DQV_GMV_TESTS_ONLY=ON -DQV_TESTS=ON -DQV_BENCH=OFF \
    -DQV_SANITIZE=ON -DQV_FUZZ=ON >&2
fi
ninja -C "$build" -j "$jobs" "$@" >&2
echo "$root/$build"
