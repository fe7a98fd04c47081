#!/usr/bin/env bash
# Fails when the link graph of the project's own libraries has a cycle: every
# library must sit on a layer above everything it links. The graph is CMake's
# own (--graphviz) over the configured build; imported and system libraries
# are left out, and tsort finds the loops.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
build="${QV_BUILD_DIR:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$build" --graphviz="$work/targets.dot" >/dev/null

# Nodes: "nodeN" [ label = "name", shape = octagon ]; libraries are drawn as
# octagons (static, shared, module), pentagons (interface) or a box (object);
# imported targets carry "::" in their names.
awk -F'"' '/\[ label = / && $0 ~ /shape = (octagon|doubleoctagon|tripleoctagon|pentagon|box)/ && $4 !~ /::/ {
  print $2, $4
}' "$work/targets.dot" >"$work/libraries"

# Edges: "nodeA" -> "nodeB" ...; kept when both ends are project libraries.
awk -F'"' 'NR == FNR { split($0, field, " "); name[field[1]] = field[2]; next }
  / -> / && ($2 in name) && ($4 in name) { print name[$2], name[$4] }' \
  "$work/libraries" "$work/targets.dot" | sort -u >"$work/links"

libraries=$(wc -l <"$work/libraries")
links=$(wc -l <"$work/links")
if ! tsort "$work/links" >/dev/null 2>"$work/loops"; then
  echo "target graph: the project's libraries link in a cycle:" >&2
  sed -n 's/^tsort: //p' "$work/loops" | grep -v 'input contains a loop' >&2
  exit 1
fi
echo "target graph: $libraries libraries, $links links, no cycle"
