#!/usr/bin/env bash
# Fuzz stage: builds every libFuzzer target (what lies under fuzz/, CMake's
# per-directory "all" target) in CI's sanitized tree (tools/ci/lib/
# asan-build.sh: clang, AddressSanitizer and UBSan), then runs each of the
# movie player's (<build>/fuzz/gmv_*) for a short bounded time; the engine's
# run in stage 30. A crash, a leak or a sanitizer report fails the stage.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
seconds="${QV_FUZZ_SECONDS:-30}"
build="$(bash tools/ci/lib/asan-build.sh fuzz/all)"
bash tools/ci/lib/run-fuzzers.sh "$build" "gmv_*" "$seconds" 2048
