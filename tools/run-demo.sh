#!/usr/bin/env bash
# Installs what is missing, builds the launcher and the demo's generated
# media, and runs the launcher on the demo game. Notes go to the standard
# output: a clean run writes nothing on the error stream.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh" QvLauncher demo_media demo_movies
cd "$root/demo"
# The game refuses to start without a sound device; on a machine without a
# sound card (a server, CI) the demo plays to OpenAL's null output instead.
if [ -z "${ALSOFT_DRIVERS:-}" ] && ! grep -qs '^ *[0-9]' /proc/asound/cards; then
  echo "run-demo: no sound card found, sound goes to OpenAL's null output"
  export ALSOFT_DRIVERS=null
fi
# Nobody can close a window on a virtual display: without arguments, a
# headless run ends by itself after ten seconds of game time.
if [ $# -eq 0 ] && ! { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
  echo "run-demo: no display, running under Xvfb for 10 s of game time (demoSeconds=10)"
  set -- demoSeconds=10
fi
exec bash "$root/tools/with-display.sh" "$root/build/bin/QvLauncher" qvlauncher.lua "$@"
