#!/usr/bin/env bash
# The movie player's unit tests, built under AddressSanitizer and UBSan in CI's
# sanitized tree (tools/ci/lib/asan-build.sh), the conformance stage's. A
# memory error or undefined behaviour fails the program it happens in, and so
# does a leak. The pixel tests and the GL device's program and streaming tests
# run with leak checks off: Mesa's GL driver keeps a few allocations past the
# end and is unloaded before the report can name it (QV_SANITIZED_LEAKS=0
# turns leak checks off for the others too).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
build="$(bash tools/ci/lib/asan-build.sh tests/all)"
jobs="${QV_JOBS:-$(nproc)}"
sanitized="halt_on_error=1:print_stacktrace=1"
export UBSAN_OPTIONS="$sanitized:${UBSAN_OPTIONS:-}"
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null
leaks="${QV_SANITIZED_LEAKS:-1}"
# Each program is one CTest test (QV_TESTS_PER_PROGRAM); GTEST_FILTER splits
# the pixel tests off, and their run starts only the programs that hold them,
# those labelled "pixels" (tests/gmv_d3d9/CMakeLists.txt).
pixels='RendererPixels.*:GLDevicePrograms.*:MappedOnceAndPerLock/GLStreaming.*'
status=0
GTEST_FILTER="-$pixels" ASAN_OPTIONS="detect_leaks=$leaks:$sanitized:${ASAN_OPTIONS:-}" \
  bash tools/with-display.sh ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 || status=1
bash tools/ci/lib/count-gtests.sh "$build" "sanitized tests"
GTEST_FILTER="$pixels" ASAN_OPTIONS="detect_leaks=0:$sanitized:${ASAN_OPTIONS:-}" \
  bash tools/with-display.sh ctest --test-dir "$build" --label-regex '^pixels$' --no-tests=error \
  --output-on-failure -j "$jobs" --timeout 300 || status=1
bash tools/ci/lib/count-gtests.sh "$build" "sanitized pixel tests (no leak checks)"
# A program that gains pixel tests without the label would run them in neither run.
ASAN_OPTIONS="detect_leaks=0:$sanitized:${ASAN_OPTIONS:-}" \
  bash tools/ci/lib/unlabelled-tests.sh "$build" pixels "$pixels" || status=1
exit $status
