#!/usr/bin/env bash
# Replays an engine fuzz target's inputs with the plain tree's
# <target>_replay (engine_media_replay, engine_textures_replay: the fuzz
# target's driver without libFuzzer or sanitizers) under valgrind's
# memcheck, which checks every instruction: OGRE's own code too, which
# AddressSanitizer does not instrument. An invalid read or write, a use of
# memory freed, an uninitialised value deciding a jump, or a signal fails the
# run; leaks are AddressSanitizer's to find in the fuzz stage. The inputs run in
# the order given, in one process; none starts after <seconds> (0: no bound),
# so the replay is bounded however large the corpus grew; and the whole
# replay is stopped, and fails, ten minutes after that bound, so that an
# input that never ends (a time-out the fuzz stage found) cannot hold CI.
# Usage: replay-under-valgrind.sh <target>_replay <seconds> <file or folder>...
set -euo pipefail
program="$1" seconds="$2"
shift 2
root="$(cd "$(dirname "$0")/../../.." && pwd)"
limit=()
[ "$seconds" -gt 0 ] && limit=(timeout --kill-after=10 "$((seconds + 600))")
QV_REPLAY_SECONDS="$seconds" "${limit[@]}" valgrind --tool=memcheck --error-exitcode=99 --leak-check=no \
  --suppressions="$root/fuzz/valgrind.supp" --num-callers=24 "$program" "$@"
