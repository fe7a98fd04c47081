#!/usr/bin/env bash
# Configures and builds the engine into build/ (Ninja, ccache).
# Extra arguments go to ninja (targets). QV_CMAKE_ARGS adds options to the
# build folder's configuration: a folder configured before (by another
# command, with other options) is configured again with them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
jobs="${QV_JOBS:-$(nproc)}"
if [ ! -f build/build.ninja ]; then
  # shellcheck disable=SC2086 # options are words
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release ${QV_CMAKE_ARGS:-}
elif [ -n "${QV_CMAKE_ARGS:-}" ]; then
  # shellcheck disable=SC2086 # options are words
  cmake -S . -B build ${QV_CMAKE_ARGS} >/dev/null
fi
cmake --build build -j "$jobs" -- "$@"
