#!/usr/bin/env bash
# Fails when a GoogleTest program of a CTest tree holds tests that a filter
# picks but is not labelled for them. CI's sanitized stage runs every program
# with those tests filtered out, then only the labelled programs with them
# (tools/ci/15-gmv-sanitized-tests.sh): a program that gains such tests
# without the label would have them run by neither. Each program is asked
# for its list of tests (--gtest_list_tests), which runs none of them and
# needs no display; a CTest test that is not a GoogleTest program (its
# command passes no --gtest option) is not started.
# Usage: unlabelled-tests.sh <build folder> <label> <GoogleTest filter>
set -euo pipefail
build="$1"
label="$2"
filter="$3"
# name, working folder and program of each GoogleTest program without the label
unlabelled="$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
label = sys.argv[1]
for test in json.load(sys.stdin)["tests"]:
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    command = test.get("command", [])
    if label in properties.get("LABELS", []) or not any(a.startswith("--gtest") for a in command[1:]):
        continue
    print(test["name"], properties.get("WORKING_DIRECTORY", "."), command[0], sep="\t")
' "$label")"
status=0
while IFS=$'\t' read -r name folder program; do
  [ -n "$name" ] || continue
  if ! listed="$(cd "$folder" && "$program" --gtest_list_tests --gtest_filter="$filter" 2>&1)"; then
    echo "FAILED: $name did not list its tests:" >&2
    echo "$listed" >&2
    status=1
  elif grep -q '^  ' <<<"$listed"; then
    echo "FAILED: $name holds tests of '$filter' but is not labelled '$label': no run starts them" >&2
    echo "$listed" >&2
    status=1
  fi
done <<<"$unlabelled"
exit $status
