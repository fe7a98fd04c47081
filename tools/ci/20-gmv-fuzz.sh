#!/usr/bin/env bash
# Fuzz stage: builds every libFuzzer target (what lies under fuzz/, CMake's
# per-directory "all" target) in CI's sanitized tree (tools/ci/lib/
# asan-build.sh: clang, AddressSanitizer and UBSan), then runs each of the
# movie player's (<build>/fuzz/gmv_*) over the inputs the tree holds and a
# fixed number of runs from a fixed seed (tools/ci/lib/run-fuzzers.sh): the
# same tree gives the same result. The engine's run in stage 30. A crash, a
# leak or a sanitizer report fails the stage.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
build="$(bash tools/ci/lib/asan-build.sh fuzz/all)"
# Runs after the inputs: each target's about 25 seconds of one core; the README lists them.
bash tools/ci/lib/run-fuzzers.sh "$build" 2048 "gmv_*" \
  gmv_images_fuzz=50000 \
  gmv_interaction_fuzz=1200 \
  gmv_loader_fuzz=1200 \
  gmv_script_fuzz=600 \
  gmv_shapes_fuzz=5000 \
  gmv_text_fuzz=3500
