#!/usr/bin/env bash
# Adds up what the GoogleTest programs of a CTest run report (their
# "[  PASSED  ] N tests" lines in Testing/Temporary/LastTest.log): with one
# CTest test per program (QV_TESTS_PER_PROGRAM), CTest counts programs, and
# this line counts the tests in them.
# Usage: count-gtests.sh <build folder> [label]
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk -v label="${2:-gtest}" '
  /^\[  PASSED  \] [0-9]+ tests?\./ { passed += $4; programs++ }
  /^\[  SKIPPED \] [0-9]+ tests?,/ { skipped += $4 }
  /^\[  FAILED  \] [^ ]+ \([0-9]+ ms\)$/ { failed++ }
  END { printf "%s: %d tests passed, %d skipped, %d failed in %d test processes\n", label, passed, skipped, failed, programs }
' "$log"
