#!/usr/bin/env bash
# Runs the launcher on the demo game for a second in each of its data forms:
# the plain index, the plain index starting from the struct "main", and the
# packed form (scrambled index and zips) that the build makes with
# ArchiveBuilder. Each run must start the game, round-trip its save slot and
# leave by itself, with every module shut down and the sound device closed:
# a clean run writes nothing on the error stream. Needs a display (CTest runs it
# through tools/with-display.sh).
set -uo pipefail
launcher="$1"
demo="$2"
packed="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The demo writes its save slot next to its start script: run from a copy.
cp -r "$demo" "$work/demo"
rm -f "$work/demo"/*.sav
cd "$work/demo"
# The editor link listens on a port pair that nothing listens on: the default pair
# may be taken by another launcher on the machine, which the error stream
# would rightly report.
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=$((20000 + RANDOM % 40000))
while listening "$port" || listening $((port + 1)); do port=$((20000 + RANDOM % 40000)); done

run() {
    local name="$1"
    shift
    local output errors
    if ! output="$(timeout 120 "$launcher" qvlauncher.lua "config.IDEConnectionPort=$port" \
                      demoSeconds=1 demo_verbose=true "$@" 2>"$work/errors")"; then
        printf '%s\n' "$output"
        cat "$work/errors"
        echo "$name: the launcher failed"
        return 1
    fi
    errors="$(cat "$work/errors")"
    if [ -n "$errors" ]; then
        printf '%s\n' "$errors"
        echo "$name: the launcher wrote on the error stream"
        return 1
    fi
    for line in 'game loop started' 'player	ann' 'slots written	true' \
                'slot 0 loaded back: lives	3	of	3	exist	true' 'frames, '; do
        if ! grep -qF "$line" <<<"$output"; then
            printf '%s\n' "$output"
            echo "$name: missing '$line'"
            return 1
        fi
    done
    if ! test -s demo_0.sav; then
        echo "$name: no save slot written"
        return 1
    fi
    rm -f demo_0.sav
}

passed=0
failed=0
check() {
    if run "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
check plain
check mainStructure 'demo_mainStructure=true'
check packed "packedIndex=\"$packed/index.xml\""
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
