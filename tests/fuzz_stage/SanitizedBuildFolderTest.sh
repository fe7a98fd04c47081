#!/usr/bin/env bash
# tools/ci/lib/asan-build.sh prints the sanitized tree's folder, which the
# stages build on and hand to run-fuzzers.sh: it must be the folder
# $QV_ASAN_BUILD names, whether relative to the repository or a full path
# (outside the repository, holding a space, through a link). The folders are
# configured already (a stand-in build.ninja), so nothing is compiled.
set -uo pipefail
repository="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/real folder"
ln -s "$work/real folder" "$work/link"

status=0
# given as QV_ASAN_BUILD | the folder it names
while IFS='|' read -r given folder; do
  mkdir -p "$folder"
  printf 'rule touch\n  command = touch $out\nbuild stamp: touch\nbuild fuzz/all: phony stamp\n' >"$folder/build.ninja"
  rm -f "$folder/stamp"
  printed="$(QV_ASAN_BUILD="$given" bash "$repository/tools/ci/lib/asan-build.sh" fuzz/all 2>"$work/err")" || {
    echo "asan-build.sh failed for QV_ASAN_BUILD='$given':"; cat "$work/err"; status=1; continue
  }
  if [ ! -f "$folder/stamp" ]; then
    echo "asan-build.sh did not build in '$folder' for QV_ASAN_BUILD='$given'"; status=1
  elif [ ! -d "$printed" ] || [ "$(cd "$printed" && pwd -P)" != "$(cd "$folder" && pwd -P)" ]; then
    echo "asan-build.sh printed '$printed' for QV_ASAN_BUILD='$given', not the folder '$folder'"; status=1
  fi
done <<CASES
$work/real folder|$work/real folder
$work/link|$work/real folder
$(realpath --relative-to="$repository" "$work/real folder")|$work/real folder
CASES
[ "$status" = 0 ] && echo "asan-build.sh names its folder: passed"
exit $status
