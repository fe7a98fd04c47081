#!/usr/bin/env bash
# Loads and plays every conformance movie with the movie runner built under
# AddressSanitizer and UBSan (leak checks on). A movie may be refused with a
# message (exit 2); a crash, a sanitizer report, a leak or a time-out fails.
# Each movie's outcome is kept in gmv-conformance-outcomes.txt beside this
# script: a movie that loaded there and is refused now fails the stage. One
# refused there that loads now, or one not listed, is reported; run with
# QV_CONFORMANCE_UPDATE=1 to write the outcomes of this run into the file.
# The movies are in ../shared/conformance beside the repository (or in
# $QV_CONFORMANCE_DIR); without them the stage fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
corpus="${QV_CONFORMANCE_DIR:-$root/../shared/conformance}"
outcomes="$root/tools/ci/gmv-conformance-outcomes.txt"
if [ ! -d "$corpus" ]; then
  echo "10-gmv-conformance: no conformance folder at $corpus (set QV_CONFORMANCE_DIR)" >&2
  exit 1
fi
corpus="$(cd "$corpus" && pwd)"
build="$(bash tools/ci/lib/asan-build.sh gmvrun)"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=23"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=23"
runner="$build/bin/gmvrun"
errlog="$(mktemp)"
now="$(mktemp)"
trap 'rm -f "$errlog" "$now"' EXIT
declare -A expected=()
if [ -f "$outcomes" ]; then
  while read -r outcome movie; do
    case "$outcome" in loaded | refused) expected["$movie"]="$outcome" ;; esac
  done <"$outcomes"
fi
loaded=0 refused=0 failed=0 regressed=0 improved=0 unlisted=0
while IFS= read -r -d '' movie; do
  name="${movie#"$corpus"/}"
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
    0) outcome=loaded ;;
    2) outcome=refused ;;
    *)
      failed=$((failed + 1))
      echo "FAILED (exit $rc): $name"
      head -40 "$errlog"
      continue
      ;;
  esac
  echo "$outcome $name" >>"$now"
  if [ "$outcome" = loaded ]; then loaded=$((loaded + 1)); else refused=$((refused + 1)); fi
  case "${expected[$name]:-}:$outcome" in
    loaded:refused)
      regressed=$((regressed + 1))
      echo "REFUSED, loaded before: $name"
      head -5 "$errlog"
      ;;
    refused:loaded)
      improved=$((improved + 1))
      echo "now loads: $name"
      ;;
    :*) unlisted=$((unlisted + 1)) ;;
  esac
done < <(find "$corpus" -name test.swf -print0 | sort -z)
echo "gmv conformance: $loaded loaded, $refused refused with a message"
echo "gmv conformance: $regressed refused that loaded before, $improved load that were refused, $unlisted not listed"
if [ "${QV_CONFORMANCE_UPDATE:-0}" = 1 ]; then
  {
    echo "# Outcome of each conformance movie (tools/ci/10-gmv-conformance.sh): loaded or refused."
    cat "$now"
  } >"$outcomes"
  echo "gmv conformance: outcomes written to $outcomes"
elif [ "$improved" -gt 0 ] || [ "$unlisted" -gt 0 ]; then
  echo "gmv conformance: rerun with QV_CONFORMANCE_UPDATE=1 to record the new outcomes"
fi
failed=$((failed + regressed))
echo "gmv-conformance: $((loaded + refused - regressed)) passed, $failed failed"
[ "$failed" -eq 0 ]
