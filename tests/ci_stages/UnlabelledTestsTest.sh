#!/usr/bin/env bash
# tools/ci/lib/unlabelled-tests.sh on stand-in CTest trees: a program that
# holds tests the pixel filter picks fails the check unless it is labelled
# "pixels"; a labelled one, one without such tests and a CTest test that is
# not a GoogleTest program (never started) pass. The programs stand in for
# GoogleTest ones: they list the tests of theirs that the filter's patterns
# match, as --gtest_list_tests does.
set -uo pipefail
repository="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
pixels='RendererPixels.*:GLDevicePrograms.*:MappedOnceAndPerLock/GLStreaming.*'

# program <name> <tests...>: a stand-in GoogleTest program holding the tests.
program() {
  local name="$1"
  shift
  cat >"$work/$name" <<PROGRAM
#!/usr/bin/env bash
filter=""
for argument in "\$@"; do
  case "\$argument" in --gtest_filter=*) filter="\${argument#--gtest_filter=}" ;; esac
done
for test in $*; do
  IFS=: read -ra patterns <<<"\$filter"
  for pattern in "\${patterns[@]}"; do
    # shellcheck disable=SC2053 # the pattern is a glob
    if [[ "\$test" == \$pattern ]]; then echo "\${test%%.*}."; echo "  \${test#*.}"; break; fi
  done
done
PROGRAM
  chmod +x "$work/$name"
}
program pixel_holder RendererPixels.DrawsShapes GLDevicePrograms.Links Kernel.Adds
program plain Kernel.Adds Loader.Reads
program new_pixels Text.Wraps RendererPixels.DrawsText
program new_streaming Text.Wraps MappedOnceAndPerLock/GLStreaming.Maps/0
# Would leave its mark if it were started.
printf '#!/usr/bin/env bash\ntouch "%s/started"\n' "$work" >"$work/script_test"
chmod +x "$work/script_test"

status=0
# programs of the tree, each "name:label" | whether the check passes
while IFS='|' read -r programs expected; do
  tree="$work/tree"
  rm -rf "$tree" "$work/started"
  mkdir -p "$tree"
  for entry in $programs; do
    name="${entry%%:*}"
    if [ "$name" = script_test ]; then
      echo "add_test($name \"$work/$name\")" >>"$tree/CTestTestfile.cmake"
    else
      echo "add_test($name \"$work/$name\" \"--gtest_brief=1\")" >>"$tree/CTestTestfile.cmake"
    fi
    [ "$entry" = "$name" ] ||
      echo "set_tests_properties($name PROPERTIES LABELS \"${entry#*:}\")" >>"$tree/CTestTestfile.cmake"
  done
  if bash "$repository/tools/ci/lib/unlabelled-tests.sh" "$tree" pixels "$pixels" >"$work/out" 2>&1; then
    passed=yes
  else
    passed=no
  fi
  if [ "$passed" != "$expected" ]; then
    echo "tree '$programs': the check passed: $passed, expected $expected"
    cat "$work/out"
    status=1
  elif [ -e "$work/started" ]; then
    echo "tree '$programs': a test that is no GoogleTest program was started"
    status=1
  fi
done <<CASES
pixel_holder:pixels plain script_test|yes
pixel_holder:pixels plain new_pixels|no
pixel_holder:pixels new_streaming|no
pixel_holder:pixels new_pixels:pixels|yes
pixel_holder:other plain|no
pixel_holder plain|no
CASES
[ "$status" = 0 ] && echo "unlabelled pixel tests are found: passed"
exit $status
