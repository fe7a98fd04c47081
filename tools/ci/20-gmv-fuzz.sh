#!/usr/bin/env bash
# Fuzz stage: builds every libFuzzer target (what lies under fuzz/, CMake's
# per-directory "all" target) in CI's sanitized tree (tools/ci/lib/
# asan-build.sh: clang, AddressSanitizer and UBSan), then runs each of the
# movie player's (<build>/fuzz/gmv_*) over the inputs the tree holds and a
# fixed number of runs from a fixed seed (tools/ci/lib/run-fuzzers.sh): the
# same tree gives the same result. The engine's run in stage 30. A crash, a
# leak or a sanitizer report fails the stage.
# The loader and script targets are seeded with the conformance movies too,
# those of QV_CONFORMANCE_DIR (default ../shared/conformance, as stage 10):
# without them, said, their runs differ from CI's, and CI
# (QV_REQUIRE_CONFORMANCE=1) fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
QV_CONFORMANCE_DIR="${QV_CONFORMANCE_DIR:-$root/../shared/conformance}"
if [ -d "$QV_CONFORMANCE_DIR" ]; then
  export QV_CONFORMANCE_DIR
else
  if [ "${QV_REQUIRE_CONFORMANCE:-0}" = 1 ]; then
    echo "20-gmv-fuzz: no conformance folder at $QV_CONFORMANCE_DIR" >&2
    exit 1
  fi
  echo "20-gmv-fuzz: no conformance folder at $QV_CONFORMANCE_DIR: gmv_loader_fuzz and gmv_script_fuzz start without its movies, and their runs differ from CI's (which requires them)" >&2
  unset QV_CONFORMANCE_DIR
fi
build="$(bash tools/ci/lib/asan-build.sh fuzz/all)"
# Runs after the inputs: each target's about 25 seconds of one core; docs/development/fuzzing.md lists them.
bash tools/ci/lib/run-fuzzers.sh "$build" 2048 "gmv_*" \
  gmv_images_fuzz=50000 \
  gmv_interaction_fuzz=1200 \
  gmv_loader_fuzz=1200 \
  gmv_script_fuzz=600 \
  gmv_shapes_fuzz=5000 \
  gmv_text_fuzz=3500
