#!/usr/bin/env bash
# Installs what the build, the demo and the tests need, from Debian's packages.
# Idempotent: apt-get update runs only when something is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config
  libogre-1.12-dev liblua5.1-0-dev libtinyxml-dev libzzip-dev zlib1g-dev
  libjpeg-dev libpng-dev libbullet-dev libois-dev libvorbis-dev libopenal-dev libopenal1
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth x11-xserver-utils x11-utils x11-apps xdotool libxtst-dev libx11-dev libxrandr-dev libxaw7-dev
  libgl1-mesa-dri libglx-mesa0 mesa-utils clang libclang-rt-14-dev lld libsdl2-dev
  libglu1-mesa-dev valgrind strace
  unzip zip python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
