#!/usr/bin/env bash
# The entity tools: qvsavefile encodes a slot text into a scrambled slot file
# and decodes it back; qvbinarize writes the binarized form of a demo struct.
set -euo pipefail
savefile="$1"
binarize="$2"
demo="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf 'self.lives=3\nself.name="a\\"b"\n' > "$work/slot.txt"
"$savefile" encode "$work/slot.txt" "$work/game_0.sav"
# Every byte is XORed with 0x9D: 's' (0x73) becomes 0xEE.
test "$(head -c1 "$work/game_0.sav" | od -An -tx1 | tr -d ' ')" = "ee"
"$savefile" decode "$work/game_0.sav" > "$work/back.txt"
cmp "$work/slot.txt" "$work/back.txt"
if "$savefile" decode "$work/missing.sav" 2>/dev/null; then exit 1; fi
if "$savefile" encode "$work/slot.txt" "$work/no/such/dir.sav" 2>/dev/null; then exit 1; fi

mkdir "$work/game"
cp -r "$demo/entity" "$work/game/entity"
printf '<resources><include>entity/index.xml</include></resources>' > "$work/game/index.xml"
"$binarize" "$work/game/index.xml" "$work/game/entity/demoGame.xml" 2>/dev/null
head -1 "$work/game/entity/demoGame.xml.lua" | grep -qx 'declaration "DemoGame"'
grep -qx 'self.player.name="ann"' "$work/game/entity/demoGame.xml.lua"
grep -qx 'self.checkpoints\[1\]="2;0;0.5"' "$work/game/entity/demoGame.xml.lua"
printf '<Nowhere/>' > "$work/game/bad.xml"
if "$binarize" "$work/game/index.xml" "$work/game/bad.xml" 2>/dev/null; then exit 1; fi
echo "2 passed, 0 failed"
