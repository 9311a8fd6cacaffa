#!/usr/bin/env bash
# Remakes the run-flow pictures of docs/flow.md from the real game: a fresh install in each
# language (the device language picks it on the first start), the swipe guide played through
# with the mouse's gestures, the run, the crash and its offer, pause, and the pages after it.
# Usage: docs/flow/pictures.sh [build/dev/game/velgrim]
set -euo pipefail
cd "$(dirname "$0")"
game="${1:-../../build/dev/game/velgrim}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The guide: left, right, up, down, a double tap for the hoverboard, the head-start button.
guide='240 tap 240 560
400 swipe left
480 swipe right
560 swipe up
640 swipe down
720 doubletap
800 click headStart
'
printf '%s' "$guide" > "$work/run.txt"
printf '%s1000 click ButtonPause\n' "$guide" > "$work/pause.txt"
printf '%s2150 click ButtonBonusOk\n2300 click ButtonTapContinue\n' "$guide" > "$work/after.txt"

shot() {  # language-locale name script frame
  local dir="$work/data-$1-$3"
  rm -rf "$dir" && mkdir -p "$dir"
  LC_ALL="$2" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --headless --seed 7 --data-dir "$dir" \
    --script "$work/$4" --screenshot "$1-$3.png" --at-frame "$5" --frames "$(($5 + 1))" >/dev/null
}

for lang in en:en_US.UTF-8 jp:ja_JP.UTF-8 sa:ar_SA.UTF-8; do
  code="${lang%%:*}" locale="${lang#*:}"
  shot "$code" "$locale" menu run.txt 235
  shot "$code" "$locale" run run.txt 1600
  shot "$code" "$locale" saveme run.txt 1830
  shot "$code" "$locale" pause pause.txt 1040
  shot "$code" "$locale" bonus run.txt 2100
  shot "$code" "$locale" newbest after.txt 2240
  shot "$code" "$locale" result after.txt 2400
done
