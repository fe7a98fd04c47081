#!/usr/bin/env bash
# Replays an engine fuzz target's inputs with the plain tree's
# <target>_replay (engine_media_replay, engine_textures_replay: the fuzz
# target's driver without libFuzzer or sanitizers) under valgrind's
# memcheck, which checks every instruction: OGRE's own code too, which
# AddressSanitizer does not instrument. An invalid read or write, a use of
# memory freed, an uninitialised value deciding a jump, or a signal fails the
# run; leaks are AddressSanitizer's to find in the fuzz stage. Every input
# given runs, in the order given (a folder's files in the order of their
# names), in one process: the same inputs give the same replay. The replay is
# bounded in time only as a guard: one that has not ended after <seconds>
# (an input that never ends, a replay grown far past its time) is stopped,
# and fails, saying so.
# Usage: replay-under-valgrind.sh <target>_replay <seconds> <file or folder>...
set -euo pipefail
program="$1" seconds="$2"
shift 2
root="$(cd "$(dirname "$0")/../../.." && pwd)"
# FFmpeg's libraries load libhwy, whose start-up runs RDTSCP, which
# valgrind refuses on a processor that does not announce it: the drivers'
# build leaves a stand-in for that one call beside them
# (fuzz/common/ValgrindTimerStandIn.cpp), preloaded into every replay.
standin="$(dirname "$program")/libqv_valgrind_timer_standin.so"
preload=()
[ -f "$standin" ] && preload=(env "LD_PRELOAD=$standin${LD_PRELOAD:+:$LD_PRELOAD}")
rc=0
timeout --kill-after=10 "$seconds" "${preload[@]}" valgrind --tool=memcheck --error-exitcode=99 --leak-check=no \
  --suppressions="$root/fuzz/valgrind.supp" --num-callers=24 "$program" "$@" || rc=$?
if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
  echo "replay-under-valgrind.sh: $(basename "$program") did not end within its bound of ${seconds}s: stopped" >&2
fi
exit "$rc"
