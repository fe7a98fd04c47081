#!/usr/bin/env bash
# Loads and plays every conformance movie with the movie runner built under
# AddressSanitizer and UBSan (leak checks on). A movie may be refused with a
# message (exit 2); a crash, a sanitizer report, a leak or a time-out fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
corpus="$root/../shared/conformance"
if [ ! -d "$corpus" ]; then
  echo "10-gmv-conformance: no conformance folder at $corpus; skipped"
  exit 0
fi
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
jobs="${QV_JOBS:-$(nproc)}"
build="${QV_ASAN_BUILD:-build-asan}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DQV_GMV_ONLY=ON -DQV_SANITIZE=ON -DQV_TESTS=OFF -DQV_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$jobs" --target gmvrun

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=23"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=23"
runner="$root/$build/bin/gmvrun"
errlog="$(mktemp)"
trap 'rm -f "$errlog"' EXIT
loaded=0 refused=0 failed=0
while IFS= read -r -d '' movie; do
  # Load the movie, then play it for the frames its test asks for.
  frames="$(sed -n 's/^ *num_\(frames\|ticks\) *= *\([0-9][0-9]*\).*/\2/p' "$(dirname "$movie")/test.toml" 2>/dev/null | head -n 1)"
  frames="${frames:-1}"
  [ "$frames" -ge 1 ] 2>/dev/null || frames=1
  [ "$frames" -le 1000000 ] || frames=1000000
  set +e
  timeout 60 "$runner" --info "$movie" >/dev/null 2>"$errlog"
  rc=$?
  if [ "$rc" -eq 0 ]; then
    timeout 60 "$runner" "$movie" --frames "$frames" >/dev/null 2>>"$errlog"
    rc=$?
  fi
  set -e
  if grep -qE "AddressSanitizer|LeakSanitizer|runtime error:" "$errlog"; then
    rc=23
  fi
  case "$rc" in
    0) loaded=$((loaded + 1)) ;;
    2) refused=$((refused + 1)) ;;
    *)
      failed=$((failed + 1))
      echo "FAILED (exit $rc): $movie"
      head -40 "$errlog"
      ;;
  esac
done < <(find "$corpus" -name test.swf -print0 | sort -z)
echo "gmv conformance: $loaded loaded, $refused refused with a message"
echo "gmv-conformance: $((loaded + refused)) passed, $failed failed"
[ "$failed" -eq 0 ]
