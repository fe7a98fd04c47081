#!/usr/bin/env bash
# Configures and builds the engine into build/ (Ninja, ccache).
# Extra arguments go to ninja (targets). QV_CMAKE_ARGS adds options when the
# build folder is configured for the first time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
jobs="${QV_JOBS:-$(nproc)}"
if [ ! -f build/build.ninja ]; then
  # shellcheck disable=SC2086 # options are words
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release ${QV_CMAKE_ARGS:-}
fi
cmake --build build -j "$jobs" -- "$@"
