#!/usr/bin/env bash
# Times `.ci/run` as CI runs it, from a cold start: a fresh clone, an empty
# compiler cache, held to a few cores (default two: `taskset -c 6,7`, so
# `nproc` says 2). Prints the wall time and the CPU time (user+sys) of the
# whole run and of each stage, and the load average at each stage's start;
# the compile and link times come from each build folder's .ninja_log.
#
#   tools/ci/timing.sh [REPO [REF]]     default: this repository, HEAD
#
# QV_TIMING_CORES=6,7        the cores the run is held to (default: the last two)
# QV_TIMING_DIR=/tmp/ci-cold the folder it works in (emptied first); the clone
#                            is REPO under it, with shared/ beside it (a link to
#                            this repository's ../shared, or QV_SHARED_DIR)
# The log of the run, each line with its second, is left in that folder
# (run.log), and the report in report.txt.
#
# The machine's other load inflates the wall times: read the CPU times and the
# load average beside them. A quiet machine gives the figure that counts.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
repo="${1:-$here}"
ref="${2:-HEAD}"
last="$(($(getconf _NPROCESSORS_ONLN) - 1))"
cores="${QV_TIMING_CORES:-$((last - 1)),$last}"
dir="${QV_TIMING_DIR:-/tmp/ci-cold}"
shared="${QV_SHARED_DIR:-$here/../shared}"

rm -rf "$dir"
mkdir -p "$dir"
git clone -q "$repo" "$dir/repo"
git -C "$dir/repo" checkout -q "$(git -C "$repo" rev-parse "$ref")"
ln -s "$(cd "$shared" && pwd)" "$dir/shared"
log="$dir/run.log"
report="$dir/report.txt"
marks="$dir/marks"
: >"$marks"

# CPU seconds (user+sys) that the finished children of a process have used.
child_cpu() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || { echo 0; return; }
  stat="${stat##*) }"
  # After "pid (comm) ", fields start at 3: cutime is 16, cstime 17.
  set -- $stat
  echo $(( (${14} + ${15}) ))
}
tick="$(getconf CLK_TCK)"

start="$(date +%s.%N)"
echo "timing .ci/run: $(git -C "$dir/repo" log --oneline -1), cores $cores, cache $dir/ccache"
(
  cd "$dir/repo"
  export CCACHE_DIR="$dir/ccache" CI=true
  rc=0
  taskset -c "$cores" bash .ci/run &
  echo "$!" >"$dir/ci.pid"
  wait "$!" || rc=$?
  times >"$dir/times"
  exit "$rc"
) </dev/null > >(
  # Timestamps every line; at each stage's first line, notes the time, the CPU
  # used so far by the finished parts of the run and the load average.
  runner=""
  while IFS= read -r line; do
    now="$(date +%s.%N)"
    t="$(echo "$now - $start" | bc)"
    printf '%8.1f %s\n' "$t" "$line" >>"$log"
    label=""
    case "$line" in
      "-- Configuring done"*) label="release-configured" ;;
      "Test project "*) grep -q '^release-tests\|^tools/' "$marks" || label="release-tests" ;;
      "== tools/ci/"*) label="${line#== }" ;;
    esac
    if [ -n "$label" ]; then
      [ -n "$runner" ] || runner="$(pgrep -P "$(cat "$dir/ci.pid")" -f 'tools/run-tests.sh' | head -n 1)"
      cpu=0
      [ -n "$runner" ] && cpu="$(child_cpu "$runner")"
      echo "$label $t $cpu $(cut -d' ' -f1-3 /proc/loadavg)" >>"$marks"
    fi
  done
) 2>&1 && rc=0 || rc=$?
wait
end="$(date +%s.%N)"
sleep 1
# The run's CPU seconds: the second line of `times` (children's user, sys).
total_cpu="$(sed -n 2p "$dir/times" | awk '{
  t = 0
  for (i = 1; i <= 2; i++) { split($i, p, /m|s/); t += p[1] * 60 + p[2] }
  printf "%.0f", t }')"

{
  echo "== .ci/run from $repo $(git -C "$dir/repo" rev-parse --short HEAD) on cores $cores, exit $rc"
  printf 'whole run: %.0f s wall, %s s cpu (user+sys)\n' "$(echo "$end - $start" | bc)" "$total_cpu"
  echo
  echo "stage (from its first line to the next stage's)        wall s   cpu s   load at start"
  prev_label="start" prev_t=0 prev_cpu=0 prev_load="$(cut -d' ' -f1-3 /proc/loadavg)"
  # The last line's process may be gone when it is read: the run's total
  # stands for the end.
  echo "end $(echo "$end - $start" | bc) $((total_cpu * tick)) $(cut -d' ' -f1-3 /proc/loadavg)" >>"$marks"
  while read -r label t cpu l1 l2 l3; do
    printf '%-55s %7.0f %7.1f   %s\n' "$prev_label" "$(echo "$t - $prev_t" | bc)" \
      "$(echo "($cpu - $prev_cpu) / $tick" | bc -l)" "$prev_load"
    prev_label="$label" prev_t="$t" prev_cpu="$cpu" prev_load="$l1 $l2 $l3"
  done <"$marks"
  echo "(cpu: the run's finished processes; 'start' is the dependencies and the Release configure)"
  echo
  echo "build folder    steps  compile s  link s   (sums of .ninja_log step times)"
  for ninja_log in "$dir"/repo/build*/.ninja_log; do
    [ -f "$ninja_log" ] || continue
    folder="$(basename "$(dirname "$ninja_log")")"
    awk -v folder="$folder" 'NR > 1 {
        d = ($2 - $1) / 1000
        if ($4 ~ /\.o$/) { c += d; nc++ } else if ($4 ~ /(\.a|\.so)$/ || $4 ~ /(^|\/)(bin|tests|fuzz)\/[^\/.]+$/) { l += d; nl++ } else { o += d }
      } END { printf "%-15s %5d  %9.0f  %6.0f   (%d objects, %d libraries and programs)\n", folder, nc + nl, c, l, nc, nl }' "$ninja_log"
  done
} | tee "$report"
exit "$rc"
