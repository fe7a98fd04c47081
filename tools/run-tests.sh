#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the unit tests (under a virtual display), then the CI stages in tools/ci
# (target graph, every benchmark once briefly, the movie player under
# AddressSanitizer over the conformance movies and its unit tests, the
# allocators' tests under ThreadSanitizer, fuzz runs of a fixed length).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh
# On a miss, ccache takes the compiler's own dependency list (-MD) instead of
# running the preprocessor first: a cold cache pays that on every file.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
# The benchmarks are built too: a stage runs each once, so that one that no
# longer runs fails here.
# Each test program is one CTest test that runs all its tests in one process.
QV_CMAKE_ARGS="-DQV_BENCH=ON -DQV_WERROR=ON -DQV_TESTS_PER_PROGRAM=ON ${QV_CMAKE_ARGS:-}" bash tools/build.sh
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null
jobs="${QV_JOBS:-$(nproc)}"
bash tools/with-display.sh ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
bash tools/ci/lib/count-gtests.sh build "unit tests"
# Stages are the numbered scripts; tools/ci also holds tools that are not stages (timing.sh).
for stage in tools/ci/[0-9][0-9]-*.sh; do
  [ -f "$stage" ] || continue
  echo "== $stage"
  bash "$stage"
done
echo "all tests passed"
