#!/usr/bin/env bash
# Compiler launcher of the include-order check (QV_UNITY_REVERSED,
# cmake/QvHelpers.cmake, qv_batched_libraries): the compile is checked, not
# made into code (-fsyntax-only), and its object is left empty, so that
# the build tool sees it made and compiles it again only when what it read
# changes (the compiler still writes its list of headers).
# Usage: syntax-only.sh <compiler> <arguments...>
set -euo pipefail
object=""
previous=""
for argument in "$@"; do
  [ "$previous" = -o ] && object="$argument"
  previous="$argument"
done
"$@" -fsyntax-only
[ -z "$object" ] || : >"$object"
