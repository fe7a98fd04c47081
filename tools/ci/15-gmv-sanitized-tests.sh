#!/usr/bin/env bash
# The movie player's unit tests, built under AddressSanitizer and UBSan in the
# same build folder as the conformance stage. Any sanitizer report fails the
# test it happens in. Leak checks are on, except for the pixel tests: they
# draw through Mesa's GL driver, which keeps a few allocations of its own past
# the end and is unloaded before the report can name it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
build="$(bash tools/ci/lib/asan-build.sh)"
jobs="${QV_JOBS:-$(nproc)}"
sanitized="halt_on_error=1:print_stacktrace=1"
export UBSAN_OPTIONS="$sanitized:${UBSAN_OPTIONS:-}"
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null
pixels='^RendererPixels\.'
status=0
ASAN_OPTIONS="detect_leaks=1:$sanitized:${ASAN_OPTIONS:-}" bash tools/with-display.sh \
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -E "$pixels" || status=1
ASAN_OPTIONS="detect_leaks=0:$sanitized:${ASAN_OPTIONS:-}" bash tools/with-display.sh \
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -R "$pixels" || status=1
exit $status
