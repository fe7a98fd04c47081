#!/usr/bin/env bash
# The movie player's kernel tests (its allocator, strings, threads and locks)
# and the engine's core support tests (its small-block allocator) built under
# ThreadSanitizer in $QV_TSAN_BUILD (default build-tsan): a data race fails
# the run. Only these two programs: the rest link GL and sound drivers that
# are not instrumented, whose threads the sanitizer would misread.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
jobs="${QV_JOBS:-$(nproc)}"
build="${QV_TSAN_BUILD:-build-tsan}"
if [ ! -f "$build/build.ninja" ]; then
  # -g1: the line tables and function names that the race reports print.
  cmake -S . -B "$build" -G Ninja -DQV_SANITIZE_THREAD=ON -DQV_TESTS=ON -DQV_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >&2
fi
programs=(gmv_kernel_tests core_support_tests)
cmake --build "$build" -j "$jobs" --target "${programs[@]}" >&2
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
status=0
for program in "${programs[@]}"; do
  echo "-- $program under ThreadSanitizer"
  "$build/tests/$program" --gtest_brief=1 || status=1
done
exit $status
