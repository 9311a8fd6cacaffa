#!/usr/bin/env bash
# Remakes the camera pictures of docs/camera.md from the real game: a fresh install, seed 7,
# the swipe guide played through with the mouse's gestures (left, right, up, down, a double
# tap, the head-start button), a hoverbike flight, its descent into the tunnel under the
# spanning building, and the crash into a train with its save-me offer.
# Usage: docs/camera/pictures.sh [build/dev/game/velgrim]
set -euo pipefail
cd "$(dirname "$0")"
game="${1:-../../build/dev/game/velgrim}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '%s\n' '240 tap 240 560' '400 swipe left' '480 swipe right' '560 swipe up' '640 swipe down' \
  '720 doubletap' '800 click headStart' > "$work/guide.txt"

shot() {  # name frame
  local dir="$work/data-$1"
  mkdir -p "$dir"
  LC_ALL=en_US.UTF-8 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --headless --seed 7 --data-dir "$dir" \
    --script "$work/guide.txt" --screenshot "$1.png" --at-frame "$2" --frames "$(($2 + 1))" >/dev/null
}

shot lane-start 403
shot lane-widest 411
shot lane-end 417
shot hoverbike 1050
shot tunnel 1540
shot crash 1700
shot saveme 1790
