#!/usr/bin/env bash
# Configures and builds the engine into build/ (Ninja, ccache).
# Extra arguments go to ninja (targets).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
jobs="${QV_JOBS:-$(nproc)}"
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build build -j "$jobs" -- "$@"
