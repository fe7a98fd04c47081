#!/usr/bin/env bash
# Configures (once) and builds the movie player under AddressSanitizer and
# UBSan, with its unit tests, in $QV_ASAN_BUILD (default build-asan).
# Usage: asan-build.sh [ninja targets...]; prints the build folder's path.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
cd "$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
jobs="${QV_JOBS:-$(nproc)}"
build="${QV_ASAN_BUILD:-build-asan}"
if [ ! -f "$build/build.ninja" ] || ! grep -q '^QV_TESTS:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake -S . -B "$build" -G Ninja -DQV_GMV_ONLY=ON -DQV_SANITIZE=ON -DQV_TESTS=ON -DQV_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
targets=()
[ "$#" -eq 0 ] || targets=(--target "$@")
cmake --build "$build" -j "$jobs" "${targets[@]}" >&2
echo "$root/$build"
