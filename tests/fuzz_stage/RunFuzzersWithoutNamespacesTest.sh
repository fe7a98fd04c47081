#!/usr/bin/env bash
# The fuzz stage's runner as where unshare is refused (QV_FUZZ_NO_NAMESPACES=1),
# with a build folder outside the repository, named by its full path: a
# stand-in target that writes into its scratch folder, as the engine's
# targets do, must run its inputs and runs and pass with its closing line.
# Each check runs to its first failure, which it names.
set -uo pipefail
repository="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build="$work/outside-build"
mkdir -p "$build/fuzz"
name=stand_in_fuzz

# What the runner reads of a libFuzzer target: it writes a seed at -help=1
# into the folder given, reads the listed inputs, and ends its runs with the
# final stats. It dies with 77 when its scratch folder cannot take a file.
cat >"$build/fuzz/$name" <<'TARGET'
#!/usr/bin/env bash
runs=0 listed=""
for option in "$@"; do
  case "$option" in
    -help=1) [ -d "${2:-}" ] && printf 'seed' >"$2/seed"; exit 0 ;;
    -runs=*) runs="${option#-runs=}" ;;
    -seed_inputs=@*) listed="${option#-seed_inputs=@}" ;;
  esac
done
scratch="$(mktemp "${TMPDIR:-/nonexistent}/stand-in.XXXXXX" 2>/dev/null)" || {
  echo "==1== cannot write into TMPDIR=${TMPDIR:-}"
  exit 77
}
rm -f "$scratch"
echo "TMPDIR=$TMPDIR"
echo "stack limit $(ulimit -s)"
echo "ASAN_OPTIONS=$ASAN_OPTIONS"
files=0
[ -n "$listed" ] && files="$(tr ',' '\n' <"$listed" | grep -c .)"
echo "INFO: seed corpus: files: $files"
# A copy named *_crash_fuzz dies on a find, as a sanitizer's report ends.
case "$0" in
  *_crash_fuzz) echo "==1==ERROR: AddressSanitizer: stand-in find"; exit 77 ;;
esac
echo "#$runs	DONE   cov: 3 ft: 4 corp: 1/4b lim: 4 exec/s: 0 rss: 1Mb"
echo "stat::number_of_executed_units: $runs"
echo "stat::new_units_added:          0"
TARGET
chmod +x "$build/fuzz/$name"

fail() {
    echo "$1"
    [ -f "$work/out.txt" ] && cat "$work/out.txt"
    [ -f "$build/fuzz-runs/$name/log" ] && cat "$build/fuzz-runs/$name/log"
    return 1
}

runsOutsideTheTree() {
    QV_FUZZ_NO_NAMESPACES=1 QV_JOBS=1 bash "$repository/tools/ci/lib/run-fuzzers.sh" "$build" 64 "stand_in_*" \
        "$name=10" >"$work/out.txt" 2>&1 || fail "the runner failed where namespaces are refused" || return 1
    grep -q "unshare cannot make namespaces here" "$work/out.txt" || fail "the runner did not say it runs without namespaces" || return 1
    grep -q "^-- $name: 1 inputs, then 12 runs, cov: 3 ft: 4 corp: 1/4b, 0 units added" "$work/out.txt" ||
        fail "no closing line of the target's run" || return 1
    # Its scratch folder is a full path under the build folder.
    grep -qx "TMPDIR=$build/fuzz-runs/tmp" "$build/fuzz-runs/$name/log" || fail "the scratch folder is not the build's" || return 1
    # AddressSanitizer gives no memory back by the clock.
    grep -q "^ASAN_OPTIONS=.*allocator_release_to_os_interval_ms=-1" "$build/fuzz-runs/$name/log" ||
        fail "the sanitizer gives memory back by the clock" || return 1
}

# Whatever the caller's stack limit, the target runs with the usual one:
# where the kernel maps memory follows it.
runsWithTheUsualStackLimit() {
    (ulimit -s unlimited && QV_FUZZ_NO_NAMESPACES=1 QV_JOBS=1 bash "$repository/tools/ci/lib/run-fuzzers.sh" "$build" 64 \
        "stand_in_*" "$name=10") >"$work/out.txt" 2>&1 || fail "the runner failed under an unlimited stack" || return 1
    grep -qx "stack limit 8192" "$build/fuzz-runs/$name/log" || fail "the target ran with the caller's stack limit" || return 1
}

# A target that dies on a find fails the runner with its exit code, beside
# one that passes.
reportsACrash() {
    cp "$build/fuzz/$name" "$build/fuzz/stand_in_crash_fuzz"
    QV_FUZZ_NO_NAMESPACES=1 QV_JOBS=2 bash "$repository/tools/ci/lib/run-fuzzers.sh" "$build" 64 "stand_in_*" \
        "$name=10" stand_in_crash_fuzz=10 >"$work/out.txt" 2>&1 && { fail "a target that died on a find passed"; return 1; }
    grep -q "^FAILED: stand_in_crash_fuzz (exit 77)" "$work/out.txt" || fail "the find's exit code is not reported" || return 1
    grep -q "^-- $name: 1 inputs" "$work/out.txt" || fail "the target beside it did not pass" || return 1
    rm -f "$build/fuzz/stand_in_crash_fuzz"
}

runsOutsideTheTree && runsWithTheUsualStackLimit && reportsACrash && echo "run-fuzzers.sh without namespaces: passed"
