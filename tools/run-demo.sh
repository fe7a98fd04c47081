#!/usr/bin/env bash
# Installs what is missing, builds, and runs the launcher on the demo game.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh" QvLauncher
cd "$root/demo"
exec bash "$root/tools/with-display.sh" "$root/build/bin/QvLauncher" qvlauncher.lua "$@"
