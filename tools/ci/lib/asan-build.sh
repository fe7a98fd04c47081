#!/usr/bin/env bash
# Configures (once) and builds CI's one sanitized tree in $QV_ASAN_BUILD
# (default build-sanitized): clang with AddressSanitizer and UBSan, the
# libraries instrumented for libFuzzer's coverage (-fsanitize=fuzzer-no-link),
# the engine, the movie player's unit tests only (QV_GMV_TESTS_ONLY) and every
# fuzz target, linked by lld. Each stage builds only what it runs: gmvrun (conformance),
# tests/all (the sanitized unit tests), fuzz targets (the fuzz stages). The
# libraries compile in batches made from each library's last file to its
# first (QV_UNITY_REVERSED; the Release tree makes them from the first), so
# that a file missing an include that a file before it in its Release batch
# gave it is found, without the cost of compiling every file on its own;
# a library none of the tree's programs links is compiled for that check
# alone, for errors and not into code (target batched_libraries).
# A folder that is already configured is built as it is (the landing points
# $QV_ASAN_BUILD at the Release tree to play the conformance movies fast).
# Usage: asan-build.sh [ninja targets...]; prints the build folder's path.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
cd "$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
jobs="${QV_JOBS:-$(nproc)}"
build="${QV_ASAN_BUILD:-build-sanitized}"
if [ ! -f "$build/build.ninja" ]; then
  # Line tables are all the sanitizers' reports read (file, line, inlined
  # frames): full debug information would only make compiles and links longer.
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
    -DQV_GMV_ONLY=OFF -DQV_GMV_TESTS_ONLY=ON -DQV_TESTS=ON -DQV_TESTS_PER_PROGRAM=ON -DQV_BENCH=OFF \
    -DQV_SANITIZE=ON -DQV_FUZZ=ON -DQV_UNITY_REVERSED=ON >&2
fi
ninja -C "$build" -j "$jobs" "$@" >&2
# Its full path, whether $QV_ASAN_BUILD names it relative to the repository
# or by a full path of its own.
(cd "$build" && pwd)
