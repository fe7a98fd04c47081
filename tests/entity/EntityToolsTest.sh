#!/usr/bin/env bash
# The entity tools: qvsavefile encodes a slot text into a scrambled slot file
# and decodes it back; qvbinarize writes the binarized form of a demo struct.
# Each check runs to its first failure, which it names.
set -uo pipefail
savefile="$1"
binarize="$2"
demo="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "$1"
    return 1
}

saveFileRoundTrip() {
    printf 'self.lives=3\nself.name="a\\"b"\n' > "$work/slot.txt"
    "$savefile" encode "$work/slot.txt" "$work/game_0.sav" || fail "encode failed" || return 1
    # Every byte is XORed with 0x9D: the first line's '-' (0x2D) becomes 0xB0.
    [ "$(head -c1 "$work/game_0.sav" | od -An -tx1 | tr -d ' ')" = "b0" ] || fail "slot not scrambled" || return 1
    "$savefile" decode "$work/game_0.sav" > "$work/back.txt" || fail "decode failed" || return 1
    cmp "$work/slot.txt" "$work/back.txt" || fail "decoded slot differs" || return 1
    # Cut before its closing line, the file is refused, naming it.
    head -c -10 "$work/game_0.sav" > "$work/cut.sav"
    if "$savefile" decode "$work/cut.sav" 2> "$work/why.txt"; then fail "a cut slot decoded"; return 1; fi
    grep -q "cut.sav is incomplete" "$work/why.txt" || fail "no reason for the cut slot" || return 1
    if "$savefile" decode "$work/missing.sav" 2>/dev/null; then fail "a missing slot decoded"; return 1; fi
    if "$savefile" encode "$work/slot.txt" "$work/no/such/dir.sav" 2>/dev/null; then
        fail "an unwritable slot reported success"
        return 1
    fi
}

binarizeStruct() {
    mkdir "$work/game"
    cp -r "$demo/entity" "$work/game/entity"
    printf '<resources><include>entity/index.xml</include></resources>' > "$work/game/index.xml"
    "$binarize" "$work/game/index.xml" "$work/game/entity/demoGame.xml" 2>/dev/null || fail "binarize failed" || return 1
    local out="$work/game/entity/demoGame.xml.lua"
    head -1 "$out" | grep -qx 'declaration "DemoGame"' || fail "no declaration line" || return 1
    grep -qx 'self.player.name="ann"' "$out" || fail "player name missing" || return 1
    grep -qx 'self.checkpoints\[1\]="2;0;0.5"' "$out" || fail "checkpoint missing" || return 1
    printf '<Nowhere/>' > "$work/game/bad.xml"
    if "$binarize" "$work/game/index.xml" "$work/game/bad.xml" 2>/dev/null; then
        fail "an unknown struct binarized"
        return 1
    fi
}

# A struct the game refuses to parse is refused by the binarizer in the
# game's words, naming the file, and nothing is written for it.
binarizeRefusesWhatTheGameRefuses() {
    mkdir -p "$work/refused"
    cp -r "$demo/entity" "$work/refused/entity"
    printf '<resources><include>entity/index.xml</include></resources>' > "$work/refused/index.xml"
    local deep="$work/refused/entity/deep.xml" wide="$work/refused/entity/wide.xml"
    {
        printf '<DemoGame>'
        for _ in $(seq 300); do printf '<player>'; done
        for _ in $(seq 300); do printf '</player>'; done
        printf '</DemoGame>'
    } > "$deep"
    {
        printf '<DemoGame><title'
        for i in $(seq 5000); do printf ' a%d="1"' "$i"; done
        printf '>Entity demo</title></DemoGame>'
    } > "$wide"
    local file said
    for file in "$deep" "$wide"; do
        if [ "$file" = "$deep" ]; then said="$file: XML elements nested deeper than 256 levels"
        else said="$file: an XML element with more than 4096 attributes"; fi
        if "$binarize" "$work/refused/index.xml" "$file" 2> "$work/why.txt"; then
            fail "$file binarized"
            return 1
        fi
        grep -qF "$said" "$work/why.txt" || fail "$file not refused as the game refuses it: $(cat "$work/why.txt")" || return 1
        [ ! -e "$file.lua" ] || fail "$file.lua written" || return 1
    done
}

# Both tools answer --help and -h with their usage on standard output and
# exit 0, as the other tools do; no arguments is the usage on the error
# stream, exit 2.
toolsAnswerHelp() {
    local tool option status
    for tool in "$savefile" "$binarize"; do
        for option in --help -h; do
            "$tool" "$option" > "$work/out.txt" 2> "$work/err.txt"
            status=$?
            [ "$status" -eq 0 ] || fail "$tool $option exited $status" || return 1
            grep -q "^usage: $(basename "$tool") " "$work/out.txt" || fail "$tool $option: no usage on stdout" || return 1
            [ ! -s "$work/err.txt" ] || fail "$tool $option wrote to stderr: $(cat "$work/err.txt")" || return 1
        done
        "$tool" > "$work/out.txt" 2> "$work/err.txt"
        status=$?
        [ "$status" -eq 2 ] || fail "$tool without arguments exited $status" || return 1
        grep -q "^usage: " "$work/err.txt" || fail "$tool without arguments: no usage on stderr" || return 1
    done
}

passed=0 failed=0
for check in saveFileRoundTrip binarizeStruct binarizeRefusesWhatTheGameRefuses toolsAnswerHelp; do
    if "$check"; then passed=$((passed + 1)); else echo "FAILED: $check"; failed=$((failed + 1)); fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
