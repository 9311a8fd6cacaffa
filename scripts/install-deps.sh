#!/usr/bin/env bash
# Installs every Debian 12 package the game, its servers, tests and benchmarks need.
# Safe to run again: apt-get skips what is already there, and the package lists
# are refreshed only when a package is actually missing.
set -euo pipefail

PACKAGES=(
  cmake g++ pkg-config make git ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libepoxy-dev libegl-dev libgl-dev libgles-dev libgl1-mesa-dri libegl-mesa0 xvfb xauth
  libstb-dev libpng-dev libfreetype-dev libharfbuzz-dev libfribidi-dev libfontconfig-dev
  fonts-noto-core fonts-noto-cjk fonts-dejavu-core
  libbullet-dev libsqlite3-dev sqlite3 libcurl4-openssl-dev nlohmann-json3-dev libpugixml-dev
  libboost1.81-dev libenet-dev libpq-dev libturbojpeg0-dev postgresql wrk nginx-light curl xdg-utils iproute2
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev ffmpeg libnotify-bin xdg-user-dirs systemd
  libturbojpeg0-dev
  # The second CI build: clang with AddressSanitizer, UBSan and libFuzzer (scripts/test.sh).
  clang libclang-rt-14-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
# The Debian postgresql package starts a default cluster; we only need the binaries.
echo "install-deps: done"
